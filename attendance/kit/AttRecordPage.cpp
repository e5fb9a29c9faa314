#include "attendance/kit/AttRecordPage.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "ui/BulkTaskView.h"
#include "ui/EditorFrame.h"
#include "ui/MyDialog.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"

namespace att {
namespace {
int X(int w) { return plat::Trunc(0.072 * w); }
int FilterY(int h) { return plat::Trunc(0.086 * h - 29); }
}  // namespace

AttRecordPageBase::AttRecordPageBase(const AttRecordPageSpec& spec) : AttPageFrame(spec.page), spec_(spec) {}

AttRecordPageBase::~AttRecordPageBase() = default;

void AttRecordPageBase::InitPage()
{
    auto* mng = CAttDepartmentMng::GetInstance();
    mng->RegisterUserObserver(this);
    if (spec_.observeDepartments) mng->RegisterDepartmentObserver(this);
    persons_ = new PersonChoice(this, {.comboId = spec_.comboId,
                                       .editId = spec_.searchEditId,
                                       .face = spec_.personFace,
                                       .allText = spec_.allText,
                                       .hint = spec_.searchHint});
    RegisterWithManager();
    LoadAllPersons();
    dates_ = new DateBoxPair(this, {DateFamily::PageRange, spec_.dates});
}

void AttRecordPageBase::InstallKeys()
{
    QPointer<AttRecordPageBase> self(this);
    plat::FilterEnterEscape(this, true, [self](int) {
        if (self) self->RunPersonSearch();
    });
}

void AttRecordPageBase::LayoutPage(int w, int h)
{
    const int x = X(w), b = FilterY(h);
    if (persons_) persons_->Place(x + 46, x + 186, b);
    // The buttons stand in one row from X in steps of 100, the list below them.
    int i = 0;
    for (const ui::ListButton& spec : PageSpec().buttons)
        if (CMyButton* button = Button(spec.id)) button->MoveTo(x + 100 * i++, b + 40);
    List()->setGeometry(plat::Trunc(0.071 * w), b + 80, plat::Trunc(0.851 * w), plat::Trunc(0.72 * h));
}

void AttRecordPageBase::PaintPage(QPainter& p)
{
    const int x = X(width()), y = plat::Trunc(0.086 * height() - 23);
    const int language = CLanguage::GetInstance()->GetLanguageType();
    // Each label ends before the control it names.
    if (persons_ && language >= 0 && language < 3 && spec_.personnelDx[language])
        PaintPageLabel(p, x + *spec_.personnelDx[language], y, *persons_->Combo(), spec_.personnelLabel);
    if (dates_) PaintPageLabel(p, x + spec_.rangeDx, y, *dates_->Box(0), spec_.rangeLabel);
}

void AttRecordPageBase::SetDateRange(AttTime start, AttTime end)
{
    if (dates_) dates_->SetDateRange(start, end);
}

bool AttRecordPageBase::ChosenPerson(_stAttUser& out) const
{
    return persons_ && persons_->Chosen(out);
}

std::vector<std::string> AttRecordPageBase::UsersToSearch() const
{
    _stAttUser person;
    if (ChosenPerson(person)) return {person.UID};
    std::vector<std::string> uids;
    UserRows every;
    every.Show({.order = AttUserList::Order::ByDepartment});
    every.ForEach([&uids](const _stAttUser& u) {
        uids.push_back(u.UID);
        return true;
    });
    return uids;
}

void AttRecordPageBase::LoadAllPersons()
{
    if (persons_) persons_->LoadAll();
}

void AttRecordPageBase::RunPersonSearch()
{
    if (persons_) persons_->RunSearch();
}

bool AttRecordPageBase::TurnHasTime()
{
    if (!turnOpen_) {
        turnOpen_ = true;
        turn_.start();
        QPointer<AttRecordPageBase> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            self->turnOpen_ = false;
            self->ListWaitingRows();
        });
    }
    return turn_.elapsed() < kRowBudgetMs;
}

void AttRecordPageBase::FillPersonCombo()
{
    if (persons_) persons_->Fill();
}

void AttRecordPageBase::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    if (msg == spec_.rowMessage) OnRecordMessage(wParam);
    else if (msg == static_cast<int>(WM_ATT_DEPT_USER_CHANGED) && wParam == 1) LoadAllPersons();
}

void AttRecordPageBase::OnAction(ui::ListAction action, int id)
{
    switch (action) {
    case ui::ListAction::Search: Search(); break;
    case ui::ListAction::Add: Add(); break;
    case ui::ListAction::Edit: ModifyRow(SelectedRow()); break;
    case ui::ListAction::Delete: DeleteRow(SelectedRow()); break;
    default: id == spec_.batchAddId ? BatchAdd() : OnPageCommand(id); break;
    }
}

void AttRecordPageBase::Add()
{
    _stAttUser person;
    if (!ChosenPerson(person)) {
        if (!spec_.choosePerson.Empty()) Message(spec_.choosePerson);
        return;
    }
    const int result = AddFor(person);
    if (result == -1) return;
    const LangKey key = AddMessage(result);
    if (!key.Empty()) Message(key);
}

int AttRecordPageBase::RunDialog(QWidget& dialog)
{
    dialog.setParent(this, dialog.windowFlags());
    return plat::DoModal(&dialog);
}

std::string DateText(plat::Date d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

void AttRecordPageBase::BatchAdd()
{
    if (batchRunning_) return;
    std::optional<AttBatchAdd> batch = RunBatchDialog();
    if (!batch) return;
    std::vector<BatchRow> rows;
    for (const _stAttUser& p : batch->persons) rows.push_back({p, -1});
    batch_ = std::make_unique<ui::BulkTask<BatchRow>>();
    batch_->SetTargets(rows);
    ui::PostBulkTo<BatchRow>(*batch_, this, nullptr, [this](const ui::BulkOutcome& o) { BatchDone(o); });
    batchRunning_ = true;
    batch_->Start("attendance batch add", [store = batch->store](ui::BulkTask<BatchRow>::Job& job) {
        job.ForEachTarget([&](size_t, BatchRow& row) {
            row.result = store ? store(row.person) : -1;
            return row.result == 0;
        });
    });
}

void AttRecordPageBase::BatchDone(const ui::BulkOutcome& outcome)
{
    batchRunning_ = false;
    std::vector<int> results;
    if (batch_)
        for (const BatchRow& row : batch_->Rows()) results.push_back(row.result);
    for (LangKey key : BatchMessages(outcome, results))
        if (!key.Empty()) Message(key);
}

std::vector<LangKey> AttRecordPageBase::BatchMessages(const ui::BulkOutcome& outcome, const std::vector<int>& results) const
{
    const bool ok = outcome.failed == 0 && !outcome.aborted && !outcome.cancelled &&
                    std::all_of(results.begin(), results.end(), [](int r) { return r == 0; });
    return {ok ? spec_.batchAdded : spec_.batchFailed};
}

void AttRecordPageBase::ShowPersonRange(int row, int number, const _stAttUser& person, const std::string& start,
                                        const std::string& end)
{
    CMyListCtrl* list = List();
    list->SetItemInt(number, row, 1);
    list->SetItemText(row, 2, AnsiToQString(person.USERID));
    list->SetItemText(row, 3, AnsiToQString(person.NAME));
    list->SetItemText(row, 4, AnsiToQString(start));
    list->SetItemText(row, 5, AnsiToQString(end));
}

}  // namespace att
