/*
 * Supplies what is particular to leave records on the shared attendance record page: texts and
 * columns, reading and showing rows, the add and modify editors, and single deletes. AttRecordPage
 * drives these overrides, and the data goes through CVXAttendanceDB or the leave manager. The
 * batch delete is put together here as a bulk job whose callbacks count the records, delete them
 * group by group, choose the closing message and decide whether the list is emptied.
 */
#include "attendance/AttAskForLeaveDlg.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>

#include "attendance/AttLeaveDialogs.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_MODIFY = 1015, IDC_DELETE = 1016, IDC_BATCH_ADD = 1017;

// Column numbers follow the order of the list below. Cell tests for 6 (leave type) and 7 (reason),
// so a column moved here has to be moved there as well.
att::AttRecordPageSpec LeaveSpec()
{
    using ui::ListAction;
    return {
        .page = {.buttons = {{IDC_SEARCH, LANG_KEY("Search", "PERSONNEL LEAVE"), 630, {}, {}, ListAction::Search},
                             {IDC_ADD, LANG_KEY("Add", "PERSONNEL LEAVE"), 629, {}, {}, ListAction::Add},
                             {IDC_BATCH_ADD, LANG_KEY("Batch add", "PERSONNEL LEAVE")},
                             {IDC_MODIFY, LANG_KEY("Modify", "PERSONNEL LEAVE"), 629, {}, {}, ListAction::Edit},
                             {IDC_DELETE, LANG_KEY("Delete", "PERSONNEL LEAVE"), 629, {}, {}, ListAction::Delete},
                             {CAttAskForLeaveDlg::IDC_BATCH_DELETE, LANG_KEY("Batch delete", "PERSONNEL LEAVE")}},
                 .listId = 1134,
                 .columns = {{{}, 0},
                             {LANG_KEY("Number", "PERSONNEL LEAVE"), 100},
                             {LANG_KEY("Personnel ID", "PERSONNEL LEAVE"), 150},
                             {LANG_KEY("Name", "PERSONNEL LEAVE"), 150},
                             {LANG_KEY("Start time", "PERSONNEL LEAVE"), 200},
                             {LANG_KEY("End time", "PERSONNEL LEAVE"), 200},
                             {LANG_KEY("Leave type", "PERSONNEL LEAVE"), 200},
                             {LANG_KEY("Reason", "PERSONNEL LEAVE"), 490}},
                 .openColumns = {0, 1, 2, 3, 4, 5, 6, 7}},
        .batchAddId = IDC_BATCH_ADD,
        .comboId = 1135,
        .personFace = LANG_KEY("Personnel", "PERSONNEL LEAVE"),
        .allText = LANG_KEY("All", "PERSONNEL LEAVE"),
        .searchHint = LANG_KEY("Enter the conditions and press Enter", "PERSONNEL LEAVE"),
        .personnelLabel = LANG_KEY("Personnel", "PERSONNEL LEAVE"),
        .rangeLabel = LANG_KEY("Start and end time", "PERSONNEL LEAVE"),
        .personnelDx = {-40, 0, 0},
        .rangeDx = 345,
        .dates = {0.072, 425, 0.086},
        .choosePerson = LANG_KEY("Please choose a personnel", "PERSONNEL LEAVE"),
        .chooseRecord = LANG_KEY("Please choose a record", "PERSONNEL LEAVE"),
        .searchFailed = LANG_KEY("Search default", "PERSONNEL LEAVE"),
        .added = LANG_KEY("Added successfully", "PERSONNEL LEAVE"),
        .addFailed = LANG_KEY("Added default", "PERSONNEL LEAVE"),
        .batchAdded = LANG_KEY("All added successfully", "PERSONNEL LEAVE"),
        .batchFailed = LANG_KEY("Added default", "PERSONNEL LEAVE"),
        .modifyFailed = LANG_KEY("Modify default", "PERSONNEL LEAVE"),
        .deleteFailed = LANG_KEY("Delete default", "PERSONNEL LEAVE"),
        .refillAfterModify = false,
        .renumberAfterDelete = true,
    };
}

// Decides how a question is built: the two Chinese languages join short COMMON pieces around the
// values, while other languages fill the values into one whole text.
bool ChineseTexts()
{
    const int language = CLanguage::GetInstance()->GetLanguageType();
    return language == LANGUAGE_CHINESE || language == LANGUAGE_BIG5;
}

std::string Common(LangKey key) { return GetLangText(key); }

// The question before deleting a person's leave records in the range (ANSI).
std::string PersonQuestion(const std::string& name, const std::string& start, const std::string& end)
{
    if (!ChineseTexts()) return GetLangText(LANG_KEY("Batch delete person question", "PERSONNEL LEAVE"), {name, start, end});
    return Common(LANG_KEY("Tiplabel12", "COMMON")) + " " + name + " " + Common(LANG_KEY("Tiplabel2", "COMMON")) + start +
           Common(LANG_KEY("Tiplabel3", "COMMON")) + end + Common(LANG_KEY("Tiplabel11", "COMMON"));
}

// The question before deleting everybody's leave records in the range (ANSI).
std::string AllQuestion(const std::string& start, const std::string& end)
{
    if (!ChineseTexts()) return GetLangText(LANG_KEY("Batch delete all question", "PERSONNEL LEAVE"), {start, end});
    return Common(LANG_KEY("Tiplabel10", "COMMON")) + start + Common(LANG_KEY("Tiplabel3", "COMMON")) + end +
           Common(LANG_KEY("Tiplabel11", "COMMON"));
}

CAttAskForLeaveMng* Mng() { return CAttAskForLeaveMng::GetInstance(); }
}  // namespace

CAttAskForLeaveDlg::CAttAskForLeaveDlg() : AttRecordPage(LeaveSpec()) {}

std::unique_ptr<AttRecordRows<AttLeaveRow>> CAttAskForLeaveDlg::MakeRows(const AttRecordSearch& search) const
{
    return MakeAttLeaveRows(search);
}

QString CAttAskForLeaveDlg::Cell(const AttLeaveRow& r, int column) const
{
    // The record holds only the id of its leave class, so the name is looked up whenever the cell
    // is asked for.
    if (column == 6) return AnsiToQString(Mng()->GetLeaveClassName(r.record.LATEUID.c_str()));
    if (column == 7) return AnsiToQString(r.record.YUANYING);
    return PersonRangeCell(column, r.USERID, r.NAME, r.record.STARTSPECDAY, r.record.ENDSPECDAY);
}

int CAttAskForLeaveDlg::AddFor(const _stAttUser& person)
{
    // The editor opens on the shared attendance range, split into the year, month and day numbers
    // it takes.
    const AttCivil s = SplitAttTime(g_AttStartDate), e = SplitAttTime(g_AttEndDate);
    CAttAddLeave editor({person}, s.year, s.month, s.day, e.year, e.month, e.day);
    // -1 tells the caller that nothing was inserted because the editor was left without OK;
    // otherwise the insert's own result is returned.
    if (RunDialog(editor) != plat::IDOK) return -1;
    _stAttUserSpeday leave = editor.Leave(person.UID);
    return CVXAttendanceDB::GetInstance()->InsertUserSpeday(leave);
}

std::optional<att::AttBatchAdd> CAttAskForLeaveDlg::RunBatchDialog()
{
    const plat::Date s = Dates()->DateOf(0), e = Dates()->DateOf(1);
    CAttBatchAddLeaveDlg dialog(s.year, s.month, s.day, e.year, e.month, e.day);
    if (RunDialog(dialog) != plat::IDOK) return std::nullopt;
    // The leave is collected once without a person. The insert callback copies it and sets USERUID
    // for each person, so the template stays unchanged; it is captured by value because the dialog
    // is gone once this method returns.
    const _stAttUserSpeday leave = dialog.Leave({});
    return att::AttBatchAdd{{}, [leave](const _stAttUser& person) {
                                _stAttUserSpeday one = leave;
                                one.USERUID = person.UID;
                                return CVXAttendanceDB::GetInstance()->InsertUserSpeday(one);
                            },
                            [checked = dialog.Checked()](std::vector<_stAttUser>& persons) { return checked.Read(persons); }};
}

store::AsReadAnswer CAttAskForLeaveDlg::ReadRecord(const AttLeaveRow& held, AttLeaveRow& out, std::string& stamp)
{
    // Starting from the held row keeps the person's id, name and row position, since the read is
    // given only the record and the stamp to fill.
    out = held;
    return CVXAttendanceDB::GetInstance()->ReadUserSpeday(held.at, out.record, stamp);
}

std::unique_ptr<ui::EditorFrame> CAttAskForLeaveDlg::MakeEditor(const AttLeaveRow& row, const _stAttUser& person)
{
    return std::make_unique<CAttAddLeave>(std::vector<_stAttUser>{person}, row.record);
}

void CAttAskForLeaveDlg::Collected(ui::EditorFrame& editor, const AttLeaveRow& shown, AttLeaveRow& out)
{
    // The cast relies on the editor being the CAttAddLeave that MakeEditor returns.
    out.record = static_cast<const CAttAddLeave&>(editor).Edited(shown.record);
}

store::AsReadAnswer CAttAskForLeaveDlg::WriteRecord(const AttLeaveRow& edited, const AttLeaveRow& shown, const std::string& stamp)
{
    // The row position comes from the shown row, not the edited one, so the write goes to the
    // record the operator opened.
    return CVXAttendanceDB::GetInstance()->WriteUserSpeday(shown.at, edited.record, shown.record, stamp);
}

int CAttAskForLeaveDlg::DeleteRecord(const AttLeaveRow& row)
{
    const AttChange change = Mng()->DeleteLeave(row.at);
    // A row that no longer exists gets a code of its own, so the caller can tell it from a failed
    // delete.
    return change.kind == AttChange::kNoSuchRow ? att::kRecordGone : change.Legacy();
}

void CAttAskForLeaveDlg::OnPageCommand(int id)
{
    if (id == IDC_BATCH_DELETE) OnBatchDelete();
}

void CAttAskForLeaveDlg::OnBatchDelete()
{
    // A second press while a bulk job is running does nothing.
    if (BatchRunning()) return;
    // The filter is read once, before the question. The job uses this copy, so later changes to
    // the boxes cannot widen what the operator confirmed.
    AttRecordSearch search = SearchOfFilter();
    const std::string startText = search.startDate, endText = search.endDate;
    const LangKey failed = LANG_KEY("Batch delete dafault", "PERSONNEL LEAVE");
    // An index below 1, that is entry 0 or no selection at all, means everybody.
    const bool everybody = PersonCombo()->GetCurSel() < 1;
    if (!everybody) {
        _stAttUser person;
        if (!ChosenPerson(person)) {
            Message(Spec().choosePerson);
            return;
        }
        if (!Confirm(PersonQuestion(person.NAME, startText, endText))) return;
    } else {
        if (!Confirm(AllQuestion(startText, endText))) return;
    }
    // The records go a group at a time, by row; one that cannot be deleted stays, the others go, and
    // a person's failure is told at the end (everybody's is not). A record another hand deleted
    // meanwhile is as deleted as the batch leaves it, whether it went before its group was read or
    // after. The list is emptied once the records went, and after everybody's whatever came of it;
    // it stays when none of a person's went.
    auto after = std::make_shared<int64_t>(0);
    // The callbacks hold these by shared pointer, so the values last as long as the job does.
    // counted is the number found at the start, settled how many records the groups have dealt
    // with so far, and after the last row read.
    auto counted = std::make_shared<int>(0), settled = std::make_shared<int>(0);
    att::AttBulkJob job;
    job.deleting = true;
    job.count = [search, counted](int& total) {
        const int rc = Mng()->CountLeavesToDelete(search, total);
        *counted = total;
        return rc;
    };
    job.group = [search, after, counted, settled](std::map<int, int>& results) {
        std::vector<CAttAskForLeaveMng::LeaveRowToDelete> rows;
        // Each group continues behind the last row of the one before. Without that, records that
        // could not be deleted would be read again and the job could go round on them forever.
        const int rc = Mng()->LeaveRowsToDelete(search, *after, kGroupTargets, rows);
        // A failed read reports no records and leaves results alone, so what was not read is not
        // counted as deleted.
        if (rc != 0) return 0;
        if (rows.empty()) {  // the records counted but no longer found went meanwhile
            // The exchange raises settled to at least counted and hands back its old value. With
            // 50 counted and 47 settled, gone is 3 and settled becomes 50, so another call gives 0
            // instead of reporting the three again. If 52 were settled because records were added
            // meanwhile, the outer max turns -2 into 0.
            const int gone = std::max(0, *counted - std::exchange(*settled, std::max(*settled, *counted)));
            // results counts records by return code; 0 is success, so the vanished ones are
            // entered as deleted.
            if (gone > 0) results[0] += gone;
            return gone;
        }
        *after = rows.back().row;
        att::WriteGroup(
            static_cast<int>(rows.size()),
            [&rows](int i) {
                const int rc = Mng()->DeleteLeaveRow(rows[i]);
                return rc == SQLITE_NOTFOUND ? SQLITE_OK : rc;  // gone meanwhile: as deleted
            },
            results);
        *settled += static_cast<int>(rows.size());
        // The number covers every row handled, deleted or not; which of them failed is recorded in
        // results.
        return static_cast<int>(rows.size());
    };
    job.messages = [failed, everybody](const att::AttBulkOutcome& outcome) {
        return everybody || outcome.Whole() ? std::vector<LangKey>{} : std::vector<LangKey>{failed};
    };
    job.emptiesList = [everybody](const att::AttBulkOutcome& outcome) {
        return everybody || outcome.Whole() || outcome.Written() > 0;
    };
    RunBulk(std::move(job));
}
