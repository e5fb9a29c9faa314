/*
 * Gives the general record page what is particular to replenishments: its texts and columns, the
 * row source, the cell contents and the add and delete steps. Adding runs a dialog, takes a punch
 * and a replenishment row from it and passes both to the database in one InsertCheckExact call per
 * person. For a batch the page receives two functions, one that reads the checked persons and one
 * that inserts for a single person. Deleting goes through the replenishment manager instead.
 */
#include "attendance/AttSupplementNew.h"

#include "attendance/AttSupplementDialogs.h"
#include "attendance/mng/AttSupplementNewMng.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/ListCtrl.h"

namespace {
constexpr int IDC_SEARCH = 1013, IDC_ADD = 1014, IDC_DELETE = 1015, IDC_BATCH_ADD = 1016;

att::AttRecordPageSpec SupplementSpec()
{
    using ui::ListAction;
    // Cell depends on the order of these columns. Column 0 has no caption and width 0, the number
    // is column 1, and the record's own texts fill columns 2 to 8. IDC_BATCH_ADD appears both as a
    // button and as batchAddId, and the two must match.
    return {
        .page = {.buttons = {{IDC_SEARCH, LANG_KEY("Search", "PERSONNEL REPLENISHMENT"), 630, {}, {}, ListAction::Search},
                             {IDC_ADD, LANG_KEY("Add", "PERSONNEL REPLENISHMENT"), 629, {}, {}, ListAction::Add},
                             {IDC_BATCH_ADD, LANG_KEY("Batch add", "PERSONNEL REPLENISHMENT")},
                             {IDC_DELETE, LANG_KEY("Delete Replenishment", "PERSONNEL REPLENISHMENT"), 629, {}, {},
                              ListAction::Delete}},
                 .listId = 1110,
                 .columns = {{{}, 0},
                             {LANG_KEY("Number", "PERSONNEL REPLENISHMENT"), 100},
                             {LANG_KEY("Personnel ID", "PERSONNEL REPLENISHMENT"), 150},
                             {LANG_KEY("Name", "PERSONNEL REPLENISHMENT"), 150},
                             {LANG_KEY("Dept", "PERSONNEL REPLENISHMENT"), 150},
                             {LANG_KEY("Replenishment time", "PERSONNEL REPLENISHMENT"), 195},
                             {LANG_KEY("Replenishment reason", "PERSONNEL REPLENISHMENT"), 400},
                             {LANG_KEY("Replenishment operation time", "PERSONNEL REPLENISHMENT"), 290},
                             {LANG_KEY("Replenishment type", "PERSONNEL REPLENISHMENT"), 190}}},
        .batchAddId = IDC_BATCH_ADD,
        .observeDepartments = true,
        .comboId = 1133,
        .personFace = LANG_KEY("Personnel", "PERSONNEL REPLENISHMENT"),
        .allText = LANG_KEY("All", "PERSONNEL REPLENISHMENT"),
        .searchHint = LANG_KEY("Enter the conditions and press Enter", "PERSONNEL REPLENISHMENT"),
        .personnelLabel = LANG_KEY("Personnel", "PERSONNEL REPLENISHMENT"),
        .rangeLabel = LANG_KEY("Start and end time", "PERSONNEL REPLENISHMENT"),
        .personnelDx = {-40, 0, 0},
        .rangeDx = 340,
        .dates = {0.072, 420, 0.086},
        .choosePerson = LANG_KEY("Please Choose people first", "PERSONNEL REPLENISHMENT"),
        .chooseRecord = LANG_KEY("Please choose a record", "PERSONNEL REPLENISHMENT"),
        .added = LANG_KEY("Added successfully", "PERSONNEL REPLENISHMENT"),
        .addFailed = LANG_KEY("Added  failed", "PERSONNEL REPLENISHMENT"),
        // A batch where any insert failed says so too.
        .batchAdded = LANG_KEY("Added successfully", "PERSONNEL REPLENISHMENT"),
        .batchFailed = LANG_KEY("Added  failed", "PERSONNEL REPLENISHMENT"),
        .deleteFailed = LANG_KEY("Delete failed", "PERSONNEL REPLENISHMENT"),
        .renumberAfterDelete = false,
    };
}

CAttSupplementNewMng* Mng() { return CAttSupplementNewMng::GetInstance(); }
}  // namespace

CAttSupplementNew::CAttSupplementNew() : AttRecordPage(SupplementSpec()) {}

std::unique_ptr<AttRecordRows<_stAttCheckExactView>> CAttSupplementNew::MakeRows(const AttRecordSearch& search) const
{
    return MakeAttCheckExactRows(search);
}

QString CAttSupplementNew::Cell(const _stAttCheckExactView& r, int column) const
{
    // The table starts at column 2, so column 5 reads entry 3, the replenishment time, and column
    // 8 the last entry, the type. The range test keeps the index inside the seven entries; columns
    // 0 and 1 get an empty string.
    const std::string* cells[] = {&r.USERID, &r.NAME, &r.DEPTNAME, &r.ACCTIME, &r.YUANYING, &r.LOGTIME, &r.typeName};
    return column >= 2 && column < 9 ? AnsiToQString(*cells[column - 2]) : QString();
}

int CAttSupplementNew::AddFor(const _stAttUser& person)
{
    const AttCivil d = SplitAttTime(g_AttStartDate);
    CAttAddSuppmentNewDlg editor(person, d.year, d.month, d.day);
    // -1 reports a dialog left without OK, in which case nothing is inserted; otherwise the caller
    // gets the insert's own result.
    if (RunDialog(editor) != plat::IDOK) return -1;
    _stAttPunch punch = editor.Punch(person.USERID);
    _stAttCheckExact exact = editor.Exact();
    return CVXAttendanceDB::GetInstance()->InsertCheckExact(exact, punch);
}

std::optional<att::AttBatchAdd> CAttSupplementNew::RunBatchDialog()
{
    CAttBatchAddSuppDlg dialog;
    if (RunDialog(dialog) != plat::IDOK) return std::nullopt;
    // The punch is taken without a person, and both records are built once, so everybody in the
    // batch gets the same moment, reason, type and operation time.
    const _stAttPunch punch = dialog.Punch({});
    const _stAttCheckExact exact = dialog.Exact();
    // The functions run after the dialog, a local, is gone, so they capture the records and the
    // checked choice by value; a reference to the dialog would dangle.
    return att::AttBatchAdd{{}, [punch, exact](const _stAttUser& person) {
                                // The captured records are const inside the lambda. Fresh copies
                                // let the person's id be set and keep whatever the insert may
                                // change in them from reaching the next person.
                                _stAttPunch p = punch;
                                _stAttCheckExact e = exact;
                                p.USERID = person.USERID;
                                return CVXAttendanceDB::GetInstance()->InsertCheckExact(e, p);
                            },
                            [checked = dialog.Checked()](std::vector<_stAttUser>& persons) { return checked.Read(persons); }};
}

int CAttSupplementNew::DeleteRecord(const _stAttCheckExactView& record)
{
    const AttChange change = Mng()->DeleteSupplement(record);
    // A row that no longer exists is told apart from a failed delete: it gives kRecordGone,
    // success gives 0 and any other outcome 1.
    return change.kind == AttChange::kNoSuchRow ? att::kRecordGone : change.Ok() ? 0 : 1;
}
