/*
 * Drives the filter, the counted search and the jobs for many of a record page, leaving the
 * database work of counts and jobs to workers. A search goes from StartCount through a counting
 * worker to CountDone, which hands the total to Counted; ShowRows fits the list to a total. A
 * batch goes from BatchAdd to RunBulk, whose worker calls the job's count once and then its group
 * until nothing is left, while BulkProgress and BulkDone update the line. Counts and jobs have
 * separate tasks, so a search can run beside a job.
 */
#include "attendance/kit/AttRecordPage.h"

#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "platform/win/Fonts.h"
#include "ui/BulkTaskView.h"
#include "ui/EditorFrame.h"
#include "ui/core/JobLine.h"
#include "ui/core/PersonGone.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/MyButton.h"

namespace att {
namespace {
// The filter row's left edge and top, cut to whole pixels: a width of 1024 gives 73 and a height
// of 600 gives 22.
int X(int w) { return plat::Trunc(0.072 * w); }
int FilterY(int h) { return plat::Trunc(0.086 * h - 29); }

AttRecordPageSpec WithStop(AttRecordPageSpec spec)
{
    // Stop starts hidden because RunBulk shows it and BulkDone hides it again. Being appended
    // last, it leaves the places of the page's own buttons unchanged.
    spec.page.buttons.push_back({.id = AttRecordPageBase::kStopId,
                                 .text = LANG_KEY("Stop", "ATTENDANCE BATCH"),
                                 .action = ui::ListAction::Command,
                                 .shown = false});
    return spec;
}
}  // namespace

// Writes n targets as one group and adds to results how many of them got each answer. The caller's
// counts are touched only after the commit, so they never include writes that were rolled back.
void WriteGroup(int n, const std::function<int(int i)>& write, std::map<int, int>& results)
{
    if (n <= 0) return;
    GroupWrite group(CVXAttendanceDB::GetInstance()->Connection());
    std::map<int, int> answers;
    // The answers wait here until the commit is known. If 48 of 50 writes answer 0 and 2 answer
    // another code, results gains 48 and 2; if the commit fails with code 5, results[5] gains all
    // 50 instead. A group that is lost midway ends the loop early.
    for (int i = 0; i < n && group.Lost() == SQLITE_OK; ++i) ++answers[group.Write([&] { return write(i); })];
    if (const int rc = group.Commit(); rc != SQLITE_OK) {
        results[rc] += n;  // nothing of the group stayed
        return;
    }
    for (const auto& [answer, targets] : answers) results[answer] += targets;
}

// The base and spec_ both get the spec with Stop added, so PageSpec().buttons and
// spec_.page.buttons agree.
AttRecordPageBase::AttRecordPageBase(const AttRecordPageSpec& spec)
    : AttPageFrame(WithStop(spec).page),
      spec_(WithStop(spec)),
      count_(std::make_unique<ui::BulkTask<CountRow>>()),
      bulk_(std::make_unique<ui::BulkTask<BulkRow>>())
{
}

AttRecordPageBase::~AttRecordPageBase()
{
    // Asks a running count to end early, so that the wait for its worker below is short.
    if (countCancel_) countCancel_->store(true);
    // The workers end before the page's members go (the tasks' destructors wait for them).
    bulk_.reset();
    count_.reset();
}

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
    // Has to follow the creation of persons_, since LoadAllPersons quietly does nothing while that
    // is null.
    LoadAllPersons();
    dates_ = new DateBoxPair(this, {DateFamily::PageRange, spec_.dates});
    line_ = new CColorStatic(this);
    line_->setFont(plat::MakeFont("Arial", -16, 700));
    line_->SetColors(Qt::white, kEditFill);
    line_->SetShrinkToFit(10);
    line_->hide();
}

void AttRecordPageBase::InstallKeys()
{
    // Replaces the frame's swallowing of the keys: the handler runs the person search. The
    // QPointer becomes null when the page is destroyed, so a late call does nothing.
    QPointer<AttRecordPageBase> self(this);
    plat::FilterEnterEscape(this, true, [self](int) {
        if (self) self->RunPersonSearch();
    });
}

void AttRecordPageBase::LayoutPage(int w, int h)
{
    const int x = X(w), b = FilterY(h);
    if (persons_) persons_->Place(x + 46, x + 186, b);
    // The buttons stand in one row from X in steps of 100, Stop last; the job's line after them; the
    // list below them.
    int i = 0;
    // The place advances only for buttons that exist, so a missing one leaves no gap, while a
    // hidden Stop still keeps its place. With three page buttons and Stop, the line starts at x +
    // 400.
    for (const ui::ListButton& spec : PageSpec().buttons)
        if (CMyButton* button = Button(spec.id)) button->MoveTo(x + 100 * i++, b + 40);
    // The same left and width fractions as the frame's defaults; only the top and height differ,
    // to leave room for the button row.
    const int listX = plat::Trunc(0.071 * w), listW = plat::Trunc(0.851 * w);
    List()->setGeometry(listX, b + 80, listW, plat::Trunc(0.72 * h));
    if (line_) {
        const int left = x + 100 * i;
        // On a narrow page the buttons can reach past the list's right edge, and the line then
        // gets width 0 instead of a negative one.
        line_->setGeometry(left, b + 40, std::max(0, listX + listW - left), 29);
    }
}

void AttRecordPageBase::PaintPage(QPainter& p)
{
    const int x = X(width()), y = plat::Trunc(0.086 * height() - 23);
    // Only languages 0 to 2 may index personnelDx; another language, or an empty entry, leaves the
    // person label undrawn.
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

AttRecordSearch AttRecordPageBase::SearchOfFilter() const
{
    AttRecordSearch search;
    _stAttUser person;
    if (ChosenPerson(person)) search.userUid = person.UID;
    if (dates_) {
        search.startDate = DateText(dates_->DateOf(0));
        search.endDate = DateText(dates_->DateOf(1));
    }
    CAttDepartmentMng::GetInstance()->LoadedUpTo(search.loadedUpTo, search.departmentsLoadedUpTo);
    return search;
}

void AttRecordPageBase::LoadAllPersons()
{
    if (persons_) persons_->LoadAll();
}

void AttRecordPageBase::RunPersonSearch()
{
    if (persons_) persons_->RunSearch();
}

void AttRecordPageBase::FillPersonCombo()
{
    if (persons_) persons_->Fill();
}

void AttRecordPageBase::OnMessage(int msg, intptr_t wParam, intptr_t lParam)
{
    // The department cache's notices arrive through the frame's customEvent; the persons are
    // reloaded only for this one with wParam 1.
    if (msg == static_cast<int>(WM_ATT_DEPT_USER_CHANGED) && wParam == 1) LoadAllPersons();
}

void AttRecordPageBase::OnAction(ui::ListAction action, int id)
{
    switch (action) {
    case ui::ListAction::Search:
        // The line may still show the last job's result, which a new search takes away. While a
        // job runs it holds that job's progress and has to stay.
        if (line_ && !batchRunning_) line_->hide();
        Search();
        break;
    case ui::ListAction::Add: Add(); break;
    // With no row selected this passes -1, so ModifyRow and DeleteRow have to handle that value.
    case ui::ListAction::Edit: ModifyRow(SelectedRow()); break;
    case ui::ListAction::Delete: DeleteRow(SelectedRow()); break;
    default:
        if (id == kStopId) bulk_->Cancel();
        else if (id == spec_.batchAddId) BatchAdd();
        else OnPageCommand(id);
        break;
    }
}

// ---- the rows of a search --------------------------------------------------------------------------

void AttRecordPageBase::StartCount(std::function<int(int& total, AttCancel* cancel)> count, bool keepView, bool keepSelection)
{
    // Each search gets its own number, which travels with its outcome to Counted, so that an older
    // search's total can be told from the latest one's.
    const unsigned search = ++search_;
    if (countCancel_) countCancel_->store(true);  // a count still running is not wanted any more
    // A new flag for each count: the earlier worker may still be reading its own, and clearing a
    // shared one would let the unwanted count go on.
    auto cancel = std::make_shared<AttCancel>(false);
    // Only one start is kept waiting. If A is running and B and then C are asked for, C replaces B
    // here and B is never counted.
    nextCount_ = [this, search, count = std::move(count), cancel, keepView, keepSelection] {
        countCancel_ = cancel;
        count_->SetTargets({CountRow{}});
        // The outcome's receiver is connected before Start, so that even a count that ends at once
        // is heard.
        ui::PostBulkTo<CountRow>(*count_, this, nullptr,
                                 [this, search, keepView, keepSelection](const ui::BulkOutcome&) { CountDone(search, keepView, keepSelection); });
        countRunning_ = true;
        count_->Start("attendance record count", [count, cancel](ui::BulkTask<CountRow>::Job& job) {
            job.Update(0, [&](CountRow& row) { row.rc = count(row.total, cancel.get()); });
        });
    };
    if (!countRunning_) StartNextCount();
}

void AttRecordPageBase::StartNextCount()
{
    // Emptied before the call, so that a waiting start runs once and a start requested meanwhile
    // is not wiped out.
    if (auto next = std::exchange(nextCount_, nullptr)) next();
}

void AttRecordPageBase::CountDone(unsigned search, bool keepView, bool keepSelection)
{
    count_->Wait();  // its outcome came: the worker is ending
    countRunning_ = false;
    // Copied before the next count starts, because that gives the same task new targets.
    const std::vector<CountRow> rows = count_->Rows();
    const CountRow row = rows.empty() ? CountRow{} : rows[0];
    StartNextCount();  // a later search's
    // Called for a superseded search too; the search number lets the page recognise it.
    Counted(search, row.rc, row.total, keepView, keepSelection);
}

void AttRecordPageBase::ShowRows(int total, bool keepView, bool keepSelection)
{
    CMyListCtrl* list = List();
    // Both are read before the reload so that the view can be put back afterwards.
    const int top = list->FirstShownRow(), selected = SelectedRow();
    total_ = std::max(0, total);
    // A new view numbers its rows from 1 without gaps; a kept view goes on skipping the numbers of
    // deleted rows.
    if (!keepView) gone_.clear();
    list->ReloadRows();
    if (!keepView) return;
    list->verticalScrollBar()->setValue(std::max(0, top));
    // A row that no longer exists is not selected again: with index 9 selected and 9 rows left,
    // the last index is 8.
    if (keepSelection && selected >= 0 && selected < total_) {
        list->m_nSelectedRow = selected;
        list->m_bRowFraming = true;
    }
    list->RepaintRows();
}

int AttRecordPageBase::NumberOf(int row) const
{
    int at = row;
    // gone_ holds 0-based positions in the numbering before any deletion, and the walk relies on
    // ascending order. With 1 and 2 gone, row 0 keeps number 1, while row 1 moves to 2 and then to
    // 3 and gets number 4.
    for (int g : gone_)
        if (g <= at) ++at;
    return at + 1;
}

void AttRecordPageBase::RowGone(int row)
{
    // Stores the original position, not the current row, so repeated deletions add up: with 1
    // already gone, deleting row 1 has number 3 and inserts 2. Pages that renumber keep no gaps.
    if (!spec_.renumberAfterDelete) gone_.insert(NumberOf(row) - 1);
}

LangKey AttRecordPageBase::RecordGoneText() { return LANG_KEY("The record was deleted elsewhere", "ATTENDANCE RECORD"); }
LangKey AttRecordPageBase::RecordChangedText() { return LANG_KEY("The record was changed elsewhere", "ATTENDANCE RECORD"); }
LangKey AttRecordPageBase::PersonGoneText() { return ui::kPersonGone; }

void AttRecordPageBase::TellPersonsGone(const AttBulkOutcome& outcome, std::vector<LangKey>& messages)
{
    // The results are keyed by answer, so one message covers however many persons were gone.
    if (outcome.results.count(kPersonGone)) messages.push_back(PersonGoneText());
}

QString AttRecordPageBase::PersonRangeCell(int column, const std::string& userId, const std::string& name,
                                           const std::string& start, const std::string& end)
{
    // Columns outside 2 to 5 give an empty text, which leaves them to the page that calls this.
    switch (column) {
    case 2: return AnsiToQString(userId);
    case 3: return AnsiToQString(name);
    case 4: return AnsiToQString(start);
    case 5: return AnsiToQString(end);
    default: return QString();
    }
}

// ---- Add and the jobs for many ---------------------------------------------------------------------

void AttRecordPageBase::Add()
{
    _stAttUser person;
    if (!ChosenPerson(person)) {
        if (!spec_.choosePerson.Empty()) Message(spec_.choosePerson);
        return;
    }
    const int result = AddFor(person);
    // A result of -1 ends the add silently; any other is turned into a message, and an empty key
    // again says nothing.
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
    // The padding gives 2024-03-05 for year 2024, month 3, day 5, so that texts with four-digit
    // years sort in date order.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

void AttRecordPageBase::BatchAdd()
{
    // Asked before the dialog opens, so that nobody fills it in for a job RunBulk would turn down.
    if (batchRunning_) return;
    std::optional<AttBatchAdd> batch = RunBatchDialog();
    if (!batch) return;
    // The job is copied, one copy for the page and one for the worker; the shared pointers make
    // count and group work on the same persons and the same position in every copy.
    auto persons = std::make_shared<std::vector<_stAttUser>>(std::move(batch->persons));
    auto next = std::make_shared<size_t>(0);
    AttBulkJob job;
    // Runs on the worker. Without a read function the persons the dialog gave are used as they
    // are; a code other than 0 aborts the job before anything is stored.
    job.count = [persons, read = batch->read](int& total) {
        const int rc = read ? read(*persons) : 0;
        total = static_cast<int>(persons->size());
        return rc;
    };
    job.group = [persons, next, store = batch->store](std::map<int, int>& results) {
        // Takes the next slice and moves the position on before writing, so a failed group is not
        // tried again. With 25 persons and groups of 10, the calls settle 10, 10 and 5, and the
        // fourth returns 0, which ends the loop in RunBulk.
        const size_t first = *next, end = std::min(persons->size(), first + kGroupTargets);
        *next = end;
        const int n = static_cast<int>(end - first);
        WriteGroup(n, [&](int i) { return store ? store((*persons)[first + i]) : -1; }, results);
        return n;
    };
    job.messages = [this](const AttBulkOutcome& outcome) { return BatchMessages(outcome); };
    RunBulk(std::move(job));
}

std::vector<LangKey> AttRecordPageBase::BatchMessages(const AttBulkOutcome& outcome) const
{
    if (outcome.Whole()) return {spec_.batchAdded};
    // Persons deleted elsewhere are told as such; the batch failed only when others were not stored.
    std::vector<LangKey> messages;
    if (!outcome.WholeButGone()) messages.push_back(spec_.batchFailed);
    TellPersonsGone(outcome, messages);
    return messages;
}

bool AttRecordPageBase::RunBulk(AttBulkJob job)
{
    // False means the job was not taken; job_, the Stop button and the line still belong to the
    // running one.
    if (batchRunning_) return false;
    bulk_->SetTargets({BulkRow{}});
    ui::PostBulkTo<BulkRow>(
        *bulk_, this, [this](size_t, const BulkRow& row) { BulkProgress(row.outcome); },
        [this](const ui::BulkOutcome& outcome) { BulkDone(outcome); });
    // The page's copy, needed by BulkText during the job and by BulkDone after it; it has to be
    // made before the job is moved into the worker below.
    job_ = job;
    batchRunning_ = true;
    if (CMyButton* stop = Button(kStopId)) stop->show();
    line_->clear();
    line_->show();
    bulk_->Start("attendance job for many", [job = std::move(job), hook = groupHook_](ui::BulkTask<BulkRow>::Job& task) {
        AttBulkOutcome o;
        // The tally o belongs to the worker alone; the page sees only the copy that each report
        // puts into the task's single row.
        auto report = [&] { task.Update(0, [&](BulkRow& row) { row.outcome = o; }); };
        if (job.count && job.count(o.total) != 0) {
            o.aborted = true;
            report();
            return;
        }
        report();
        // Stop is looked at between groups only, so a group under way is finished and counted
        // before the job ends.
        while (!task.Cancelled() && job.group) {
            const int settled = job.group(o.results);
            if (settled <= 0) break;
            o.done += settled;
            report();
            if (hook) hook(o.done);
        }
    });
    return true;
}

void AttRecordPageBase::BulkProgress(const AttBulkOutcome& outcome)
{
    // Progress that arrives after BulkDone must not overwrite the final text.
    if (batchRunning_) line_->setText(BulkText(outcome, true));
}

void AttRecordPageBase::BulkDone(const ui::BulkOutcome& task)
{
    bulk_->Wait();  // its outcome came: the worker is ending
    const std::vector<BulkRow> rows = bulk_->Rows();
    AttBulkOutcome outcome = rows.empty() ? AttBulkOutcome{} : rows[0].outcome;
    // A Stop that came too late does not count: cancelled at 50 of 50 is a finished job, cancelled
    // at 30 of 50 a stopped one.
    outcome.stopped = task.cancelled && outcome.done < outcome.total;
    outcome.aborted = outcome.aborted || task.aborted;
    batchRunning_ = false;
    if (CMyButton* stop = Button(kStopId)) stop->hide();
    // Has to come before job_ is emptied, as BulkText takes the verb from job_.deleting.
    line_->setText(BulkText(outcome, false));
    // Emptied before the callbacks and messages: batchRunning_ is already false, so a job started
    // during them is accepted and must find job_ free.
    const AttBulkJob job = std::exchange(job_, {});
    if (job.emptiesList && job.emptiesList(outcome)) EmptyList();
    // A stopped job raises no message; the line alone tells how far it came.
    if (!outcome.stopped && job.messages)
        for (LangKey key : job.messages(outcome))
            if (!key.Empty()) Message(key);
}

QString AttRecordPageBase::BulkText(const AttBulkOutcome& o, bool running) const
{
    // Persons gone are part of Failed, so they are taken out of refused: 5 failed with 2 gone are
    // told as 2 gone and 3 refused.
    return AnsiToQString(ui::JobLine({.verb = job_.deleting ? ui::JobTally::Verb::Delete : ui::JobTally::Verb::Add,
                                      .total = o.total,
                                      .settled = o.done,
                                      .written = o.Written(),
                                      .gone = o.Gone(),
                                      .refused = o.Failed() - o.Gone(),
                                      .running = running,
                                      .stopped = o.stopped,
                                      .failed = o.aborted}));
}

}  // namespace att
