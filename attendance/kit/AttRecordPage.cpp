#include "attendance/kit/AttRecordPage.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>

#include "platform/win/Fonts.h"
#include "ui/BulkTaskView.h"
#include "ui/MyDialog.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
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
    combo_ = new CComboboxEx(this);
    Bind(spec_.comboId, combo_);
    combo_->SetStyle(140, 3);
    combo_->SetFaceText(GetLangText(spec_.personFace).c_str());
    combo_->show();
    edit_ = CreateAttEdit(this, spec_.searchEditId, QRect(0, 0, 140, 29), spec_.searchHint);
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
    if (combo_) combo_->move(x + 46, b);
    if (edit_) edit_->setGeometry(x + 186, b, 140, 29);
    // The buttons stand in one row from X in steps of 100, the list below them.
    int i = 0;
    for (const ui::ListButton& spec : PageSpec().buttons)
        if (CMyButton* button = Button(spec.id)) button->MoveTo(x + 100 * i++, b + 40);
    List()->setGeometry(plat::Trunc(0.071 * w), b + 80, plat::Trunc(0.851 * w), plat::Trunc(0.72 * h));
}

void AttRecordPageBase::PaintPage(QPainter& p)
{
    const int x = X(width()), y = plat::Trunc(0.086 * height() - 23);
    p.setFont(plat::MakeFont("Arial", -16, 700));
    p.setPen(kPageLabel);
    auto label = [&p, y](int at, LangKey key) {
        p.drawText(QPoint(at, y + QFontMetrics(p.font()).ascent()), AnsiToQString(GetLangText(key) + ":"));
    };
    const int language = CLanguage::GetInstance()->GetLanguageType();
    if (language >= 0 && language < 3 && spec_.personnelDx[language]) label(x + *spec_.personnelDx[language], spec_.personnelLabel);
    label(x + spec_.rangeDx, spec_.rangeLabel);
}

void AttRecordPageBase::SetDateRange(AttTime start, AttTime end)
{
    if (dates_) dates_->SetDateRange(start, end);
}

bool AttRecordPageBase::ChosenPerson(_stAttUser& out) const
{
    const int p = combo_ ? combo_->GetCurSel() : 0;
    if (p < 1 || p > static_cast<int>(persons_.size())) return false;
    out = persons_[p - 1];
    return true;
}

std::vector<std::string> AttRecordPageBase::UsersToSearch() const
{
    _stAttUser person;
    if (ChosenPerson(person)) return {person.UID};
    std::vector<std::string> uids;
    std::vector<_stAttDepartmentEntry> departments;
    CAttDepartmentMng::GetInstance()->GetDepartments(departments);
    for (const auto& d : departments)
        for (const auto& u : d.users) uids.push_back(u.UID);
    return uids;
}

void AttRecordPageBase::LoadAllPersons()
{
    persons_.clear();
    std::vector<_stAttDepartmentEntry> departments;
    CAttDepartmentMng::GetInstance()->GetDepartments(departments);
    for (const auto& d : departments) persons_.insert(persons_.end(), d.users.begin(), d.users.end());
    FillPersonCombo();
}

void AttRecordPageBase::RunPersonSearch()
{
    persons_.clear();
    const std::string text = edit_ ? QStringToAnsi(edit_->text()) : std::string();
    SearchAttUsers(text.c_str(), [this](const _stAttUserView& v) {
        persons_.push_back({v.USERUID, v.USERID, v.NAME, v.DEFAULTDEPTID, v.ISLEAVE, v.PINYINSHOU});
    });
    FillPersonCombo();
    combo_->ShowDropDown();
}

void AttRecordPageBase::FillPersonCombo()
{
    if (!combo_) return;
    combo_->ResetContent();
    std::stable_sort(persons_.begin(), persons_.end(), LessAttUserByUserId);
    combo_->AddString(GetLangText(spec_.allText).c_str());
    for (const _stAttUser& u : persons_) combo_->AddString((u.USERID + "  " + u.NAME).c_str());
    combo_->SetCurSel(0);
    const int n = static_cast<int>(persons_.size());
    combo_->SetVisibleRows(n < 6 ? n + 1 : 5);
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
    const LangKey key = result == 0 ? spec_.added : spec_.addFailed;
    if (!key.Empty()) Message(key);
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
    const bool ok = outcome.failed == 0 && !outcome.aborted && !outcome.cancelled;
    const LangKey key = ok ? spec_.batchAdded : spec_.batchFailed;
    if (!key.Empty()) Message(key);
}

}  // namespace att
