/*
 * Fills in the overtime-specific parts of a record page whose general flow is in AttRecordPage:
 * the page's description, the cell texts, the pop-ups and the database calls. New overtime, single
 * or batch, passes through one Store function, and its answer comes back to AddMessage or
 * BatchMessages as the text to show. A change uses ReadRecord, MakeEditor, Collected and
 * WriteRecord, which hand on the row as read, the row as edited and the stamp of the read. Add and
 * batch add take their default dates from the shared range globals.
 */
#include "attendance/AttOvertimeDlg.h"

#include <algorithm>

#include "attendance/AttOvertimeDialogs.h"
#include "attendance/mng/AttOvertimeMng.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ListCtrl.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_BATCH_ADD = 1015, IDC_MODIFY = 1016, IDC_DELETE = 1017;
// What a store of new overtime answers when the overtime overlaps the person's other overtime.
constexpr int kOverlaps = -2;

const LangKey kOverlapsText = LANG_KEY("Overtime overlaps", "PERSONNEL OVERTIME");
const LangKey kStoreFailed = LANG_KEY("Added default", "PERSONNEL LEAVE");

// The order of the columns is a contract with Cell, which goes by index: 6 is the reason and 7 to
// 9 are the three breaks. A column put in or moved here shifts those numbers there.
att::AttRecordPageSpec OvertimeSpec()
{
    using ui::ListAction;
    return {
        .page = {.buttons = {{IDC_SEARCH, LANG_KEY("Search", "PERSONNEL OVERTIME"), 630, {}, {}, ListAction::Search},
                             {IDC_ADD, LANG_KEY("Add", "PERSONNEL OVERTIME"), 629, {}, {}, ListAction::Add},
                             {IDC_BATCH_ADD, LANG_KEY("Batch add", "PERSONNEL OVERTIME")},
                             {IDC_MODIFY, LANG_KEY("Modify", "PERSONNEL OVERTIME"), 629, {}, {}, ListAction::Edit},
                             {IDC_DELETE, LANG_KEY("Delete", "PERSONNEL OVERTIME"), 629, {}, {}, ListAction::Delete}},
                 .listId = 1206,
                 .columns = {{{}, 0},
                             {LANG_KEY("Number", "PERSONNEL OVERTIME"), 100},
                             {LANG_KEY("Personnel ID", "PERSONNEL OVERTIME"), 150},
                             {LANG_KEY("Name", "PERSONNEL OVERTIME"), 150},
                             {LANG_KEY("Start time", "PERSONNEL OVERTIME"), 170},
                             {LANG_KEY("End time", "PERSONNEL OVERTIME"), 170},
                             {LANG_KEY("Overtime Reason", "PERSONNEL OVERTIME"), 240},
                             {LANG_KEY("Break time 1", "PERSONNEL OVERTIME"), 170},
                             {LANG_KEY("Break time 2", "PERSONNEL OVERTIME"), 170},
                             {LANG_KEY("Break time 3", "PERSONNEL OVERTIME"), 170}},
                 .openColumns = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        .batchAddId = IDC_BATCH_ADD,
        .comboId = 1135,
        .personFace = LANG_KEY("Personnel", "PERSONNEL LEAVE"),
        .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
        .searchHint = LANG_KEY("Enter the conditions and press Enter", "PERSONNEL LEAVE"),
        .personnelLabel = LANG_KEY("Personnel", "PERSONNEL LEAVE"),
        .rangeLabel = LANG_KEY("Start and end time", "PERSONNEL LEAVE"),
        .personnelDx = {-40, 0, std::nullopt},  // no label in Traditional Chinese
        .rangeDx = 345,
        .dates = {0.072, 425, 0.086},
        .choosePerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE"),
        .chooseRecord = LANG_KEY("Please choose a record", "PERSONNEL OVERTIME"),
        .added = LANG_KEY("Added successfully", "PERSONNEL OVERTIME"),
        .addFailed = kStoreFailed,
        .batchAdded = LANG_KEY("All added successfully", "PERSONNEL OVERTIME"),
        .batchFailed = kStoreFailed,
        .modifyFailed = LANG_KEY("Modify default", "PERSONNEL LEAVE"),
        .deleteFailed = LANG_KEY("Delete default", "PERSONNEL LEAVE"),
        .refillAfterModify = true,
        .renumberAfterDelete = true,
    };
}

CAttOvertimeMng* Mng() { return CAttOvertimeMng::GetInstance(); }

// Stores new overtime: 0, kOverlaps, or the SQLite code of another failure.
int Store(_stAttUserOvertime overtime)
{
    // The overlap count comes back beside the SQLite code and outranks it, so an overlap is told
    // as such whatever rc says. kOverlaps is negative, so it meets neither an SQLite result code
    // nor the -1 that AddFor returns for a cancelled editor.
    int overlaps = 0;
    const int rc = CVXAttendanceDB::GetInstance()->InsertUserOvertime(overtime, &overlaps);
    return overlaps > 0 ? kOverlaps : rc;
}

// i counts from 0, so "Break time 1" is break 0. Only a used flag of exactly 1 shows the times, as
// in "12:00:00-13:00:00"; any other value gives "-", even though an unused break still has times
// stored.
QString Break(const _stAttUserOvertime& r, int i)
{
    return r.USED_SLEEPTIME[i] == 1 ? AnsiToQString(r.SLEEPTIME_START[i] + "-" + r.SLEEPTIME_END[i]) : QStringLiteral("-");
}
}  // namespace

CAttOvertimeDlg::CAttOvertimeDlg() : AttRecordPage(OvertimeSpec()) {}

std::unique_ptr<AttRecordRows<AttOvertimeRow>> CAttOvertimeDlg::MakeRows(const AttRecordSearch& search) const
{
    return MakeAttOvertimeRows(search);
}

QString CAttOvertimeDlg::Cell(const AttOvertimeRow& r, int column) const
{
    if (column == 6) return AnsiToQString(r.record.YUANYING);
    // Column 8, for example, gives Break(r.record, 1), the second break. Columns outside 6 to 9 go
    // to the shared PersonRangeCell.
    if (column >= 7 && column < 10) return Break(r.record, column - 7);
    return PersonRangeCell(column, r.USERID, r.NAME, r.record.STARTTIME, r.record.ENDTIME);
}

// Returns -1 when the editor is cancelled, otherwise the answer of Store. Only the year, month and
// day of the shared range go to the editor, which sets its own default times.
int CAttOvertimeDlg::AddFor(const _stAttUser& person)
{
    const AttCivil s = SplitAttTime(g_AttStartDate), e = SplitAttTime(g_AttEndDate);
    CAttAddOvertimeDlg editor({person}, s.year, s.month, s.day, e.year, e.month, e.day);
    if (RunDialog(editor) != plat::IDOK) return -1;
    return Store(editor.Overtime(person.UID));
}

// Only the overlap has a text of its own here; the base class words the other results from the
// spec.
LangKey CAttOvertimeDlg::AddMessage(int result) const
{
    return result == kOverlaps ? kOverlapsText : AttRecordPage::AddMessage(result);
}

std::optional<att::AttBatchAdd> CAttOvertimeDlg::RunBatchDialog()
{
    const AttCivil s = SplitAttTime(g_AttStartDate), e = SplitAttTime(g_AttEndDate);
    CAttBatchAddOvertimeDlg dialog(s.year, s.month, s.day, e.year, e.month, e.day);
    if (RunDialog(dialog) != plat::IDOK) return std::nullopt;
    // Built once without a person; the function below copies it for each person and puts in that
    // person's UID.
    const _stAttUserOvertime overtime = dialog.Overtime({});
    // The overtime and the checked persons are captured as copies, because the dialog is a local
    // that is gone by the time the returned functions run.
    return att::AttBatchAdd{{}, [overtime](const _stAttUser& person) {
                                _stAttUserOvertime one = overtime;
                                one.USERUID = person.UID;
                                return Store(one);
                            },
                            [checked = dialog.Checked()](std::vector<_stAttUser>& persons) { return checked.Read(persons); }};
}

std::vector<LangKey> CAttOvertimeDlg::BatchMessages(const att::AttBulkOutcome& outcome) const
{
    // Overlaps, persons deleted elsewhere and other failures are told apart; each is said when it happened.
    bool overlapped = false, failed = outcome.aborted || outcome.done < outcome.total;
    for (const auto& [result, targets] : outcome.results) {
        overlapped = overlapped || result == kOverlaps;
        // Overlaps and persons gone have their own messages, so they don't count as a failure.
        // Results of 0 and kOverlaps alone, with done equal to total, give just the overlap text.
        failed = failed || (result != 0 && result != kOverlaps && result != att::kPersonGone);
    }
    if (outcome.Whole()) return {Spec().batchAdded};
    std::vector<LangKey> out;
    if (overlapped) out.push_back(kOverlapsText);
    if (failed) out.push_back(kStoreFailed);
    // Appends to the same list, so news of deleted persons comes after the overlap and failure
    // texts.
    TellPersonsGone(outcome, out);
    return out;
}

store::AsReadAnswer CAttOvertimeDlg::ReadRecord(const AttOvertimeRow& held, AttOvertimeRow& out, std::string& stamp)
{
    // The held row is copied first because only the record is read again; the other fields, such
    // as USERID and NAME, stay as the list had them.
    out = held;
    return CVXAttendanceDB::GetInstance()->ReadUserOvertime(held.at, out.record, stamp);
}

std::unique_ptr<ui::EditorFrame> CAttOvertimeDlg::MakeEditor(const AttOvertimeRow& row, const _stAttUser&)
{
    return std::make_unique<CAttAddOvertimeDlg>(row.record);
}

void CAttOvertimeDlg::Collected(ui::EditorFrame& editor, const AttOvertimeRow& shown, AttOvertimeRow& out)
{
    // The cast relies on MakeEditor, which creates this type of editor. Edited starts from the
    // record as shown, so fields the operator left alone keep their values.
    out.record = static_cast<const CAttAddOvertimeDlg&>(editor).Edited(shown.record);
}

store::AsReadAnswer CAttOvertimeDlg::WriteRecord(const AttOvertimeRow& edited, const AttOvertimeRow& shown, const std::string& stamp)
{
    // The row is addressed by the shown row's place, and the record as shown goes along with the
    // stamp, so the write has both versions at hand.
    return CVXAttendanceDB::GetInstance()->WriteUserOvertime(shown.at, edited.record, shown.record, stamp);
}

int CAttOvertimeDlg::DeleteRecord(const AttOvertimeRow& row)
{
    const AttChange change = Mng()->DeleteOvertime(row.at);
    // A row that no longer exists is reported as gone, apart from a delete that failed.
    return change.kind == AttChange::kNoSuchRow ? att::kRecordGone : change.Legacy();
}
