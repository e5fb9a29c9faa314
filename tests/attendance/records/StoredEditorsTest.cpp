// Every attendance editor of a stored record, one row each, over the record as another writer (a
// second SQLite connection) leaves it: the editor opens on the record as stored; an OK without an edit
// changes no stored byte (texts the program's code page cannot show, trailing spaces, numbers stored
// as REAL); a change made while it is open is told, nothing is written, and the editor opens again on
// the record as stored with the operator's edit kept, which a second OK writes beside the other's
// change; a record deleted while it is open is told and nothing is written; a write for a person no
// longer stored is refused and told. Judged by the rows' bytes and what the operator is told.
#include <functional>
#include <memory>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttDepartmentSche.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttPersonSchedulingDlg.h"
#include "attendance/AttReportDialogs.h"
#include "attendance/kit/AttRecordEditor.h"
#include "attendance/mng/AttAskForLeaveMng.h"
#include "attendance/mng/AttPersonSchedulingControl.h"
#include "attendance/mng/AttSchedulingMng.h"
#include "attendance/report/ReportFixture.h"
#include "common/StoredEditors.h"
#include "ui/widgets/ColorEdit.h"

namespace {

const std::string kChanged = "The record was changed elsewhere", kGone = "The record was deleted elsewhere",
                  kPersonGone = "The person was deleted elsewhere";

class StoredEditors;

// One editor: where its record is stored, how the operator opens it, her edit, another writer's change.
struct EditorRow {
    const char* editor;
    const char* table;
    // Stores the record as another writer would (a text outside the code page, a number stored as
    // REAL where the record has one); the condition that finds its row.
    std::function<std::string(StoredEditors&)> seed;
    // Opens the editor as the operator does (a Modify on its page, the page's note button ...).
    std::function<void(StoredEditors&)> open;
    // Her edit, what the edited field shows, and the condition that finds it stored.
    std::function<void(ui::EditorFrame&)> edit;
    std::function<std::string(ui::EditorFrame&)> edited;
    std::string editedText, editStored;
    // Another writer's change of a column: two values, as the editor shows them, and what the
    // editor shows of that column.
    std::string changeColumn;
    std::vector<std::pair<std::string, std::string>> changes;
    std::function<std::string(ui::EditorFrame&)> changeShown;
    bool changeBesideEdit = true;  // the change is in a field apart from her edit
    std::vector<std::string> written{};  // what a write is told ({}: nothing)
    std::vector<std::string> deleted{};  // what an OK over the record deleted meanwhile is told
    std::string personGone{};          // another writer deletes the record's person ("": none)
};

class StoredEditors : public ReportPage {
public:
    void SetUp() override
    {
        ReportPage::SetUp();
        CAttAskForLeaveMng::GetInstance()->LoadLeaveClasses();
        CAttSchedulingMng::GetInstance()->Load();
        _stAttNumRun second{"", "Late week", "2024-01-01", "2024-12-31", 1, 1};
        ASSERT_EQ(CAttSchedulingMng::GetInstance()->AddSchedule(second), 0);
        Press(kQuery);
        ASSERT_TRUE(Done());
        ShowTab(att::kTabExceptions);
        ASSERT_GT(ReportPage::Count(att::kTabExceptions), 0);
    }
    void TearDown() override
    {
        leave.reset();
        overtime.reset();
        scheduling.reset();
        EXPECT_TRUE(CAttPersonSchedulingControl::GetInstance()->WaitIdle(testwait::kBoundMs));
        CAttPersonSchedulingControl::GetInstance()->SetCallbacks(nullptr, nullptr, nullptr);
        ReportPage::TearDown();
        CAttSchedulingMng::GetInstance()->Load();
    }

    static std::string Text(const std::string& sql)
    {
        att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), sql);
        return q.Next() ? q.Text(0) : std::string();
    }
    static int Count(const std::string& sql) { return std::stoi(Text(sql)); }
    void OtherWrites(const std::string& sql) { stored::Other(dir.File("Data/data/vxattendance.db"), sql); }
    // Every column of the rows `where` finds as SQLite holds it: its type and its bytes ("": no row).
    static std::string RowBytes(const std::string& table, const std::string& where)
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(CVXAttendanceDB::GetInstance()->Connection(), ("SELECT * FROM " + table + " WHERE " + where).c_str(), -1,
                           &q, nullptr);
        std::string out;
        while (sqlite3_step(q) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(q); ++c) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(q, c));
                out += std::to_string(sqlite3_column_type(q, c)) + ":" +
                       std::string(bytes ? bytes : "", static_cast<size_t>(sqlite3_column_bytes(q, c))) + ";";
            }
            out += "\n";
        }
        sqlite3_finalize(q);
        return out;
    }

    // Each time an editor opens, answer(i, editor) runs with its opening's number; OK when it answers
    // true, else Cancel.
    void Answer(std::function<bool(int, ui::EditorFrame&)> answer)
    {
        openings = 0;
        onModal = [this, answer](QWidget* w) {
            auto* e = dynamic_cast<ui::EditorFrame*>(w);
            if (!e) return plat::IDCANCEL;
            const bool ok = answer(openings++, *e);
            e->OnCommand(ok ? e->Spec().okId : e->Spec().cancelId, plat::BN_CLICKED);
            return plat::IDCANCEL;
        };
    }

    // A record page searched for one person, its first row's record opened by Modify.
    template <class Page>
    void ModifyFirst(std::unique_ptr<Page>& page, const char* userId, int modifyId)
    {
        if (!page) {
            page = std::make_unique<Page>();
            page->EnsureInitialised();
            page->resize(1756, 906);
            page->SetDateRange(g_AttStartDate, g_AttEndDate);
            page->show();
        }
        page->PersonCombo()->SetCurSel(EntryOf(page->Persons(), userId));
        page->OnCommand(1013, 0);
        ASSERT_TRUE(PumpUntil([&] { return !page->Searching(); }));
        ASSERT_EQ(page->RowCount(), 1);
        page->List()->SelectRow(0);
        page->OnCommand(modifyId, 0);
    }
    // The note of the first exception row.
    void EditFirstNote()
    {
        page->List(att::kTabExceptions)->SelectRow(0);
        Press(kNotes);
    }
    std::string FirstNoteKey() { return page->Cell(att::kTabExceptions, 0, att::kExceptionKeyColumn).toStdString(); }
    // The department schedule of department 3.
    void EditDepartmentDefault()
    {
        if (!scheduling) {
            scheduling = std::make_unique<CAttPersonSchedulingDlg>();
            scheduling->EnsureInitialised();
            scheduling->resize(1756, 906);
            scheduling->show();
        }
        const auto& departments = scheduling->Departments();
        for (size_t i = 0; i < departments.size(); ++i)
            if (departments[i].dept.DEPTID == "3") scheduling->ChooseDepartment(static_cast<int>(i));
        scheduling->OnCommand(CAttPersonSchedulingDlg::IDC_DEPT_DEFAULT, 0);
    }
    static std::string ScheduleUid(const char* name) { return Text(std::string("SELECT UID FROM tb_NUM_RUN WHERE NAME = '") + name + "'"); }

    std::vector<EditorRow> Rows();

    std::unique_ptr<CAttAskForLeaveDlg> leave;
    std::unique_ptr<CAttOvertimeDlg> overtime;
    std::unique_ptr<CAttPersonSchedulingDlg> scheduling;
    int openings = 0;
};

constexpr int IDC_REASON = 9061;
std::string Reason(ui::EditorFrame& e) { return e.Edit(IDC_REASON)->text().toStdString(); }
void EditReason(ui::EditorFrame& e) { e.Edit(IDC_REASON)->setText("Krank"); }
std::string EndTime(ui::EditorFrame& e) { return static_cast<att::AttRecordEditor&>(e).Times()->Box(1)->Text().toStdString(); }

std::vector<EditorRow> StoredEditors::Rows()
{
    const std::string late = ScheduleUid("Late week");
    return {
        {.editor = "CAttAddLeave",
         .table = "tb_USER_SPEDAY",
         .seed = [](StoredEditors& t) {
             t.OtherWrites("INSERT INTO tb_USER_SPEDAY VALUES('LF', '" + t.User("1").UID +
                           "', '2024-05-06 09:00:00', '2024-05-06 18:00:00', '2', 'Früh ✓ ')");
             return std::string("UID = 'LF'");
         },
         .open = [](StoredEditors& t) { t.ModifyFirst(t.leave, "1", 1015); },
         .edit = EditReason,
         .edited = Reason,
         .editedText = "Krank",
         .editStored = "YUANYING = 'Krank'",
         .changeColumn = "ENDSPECDAY",
         .changes = {{"'2024-05-06 17:00:00'", "17:00:00"}, {"'2024-05-06 16:00:00'", "16:00:00"}},
         .changeShown = EndTime,
         .personGone = "1"},
        {.editor = "CAttAddOvertimeDlg",
         .table = "tb_USER_OVERTIME",
         .seed = [](StoredEditors& t) {
             t.OtherWrites("INSERT INTO tb_USER_OVERTIME VALUES('OF', '" + t.User("2").UID +
                           "', '2024-05-06 19:00:00', '2024-05-06 22:00:00', 'Früh ✓ ', 90.5, 1, '20:00:00', '20:30:00', "
                           "0, '00:00:00', '23:00:00', 2.5, '00:00:00', '23:00:00', 0, '00:00:00', '23:00:00', 1, '21:00', '21:10')");
             return std::string("UID = 'OF'");
         },
         .open = [](StoredEditors& t) { t.ModifyFirst(t.overtime, "2", 1016); },
         .edit = [](ui::EditorFrame& e) {
             EditReason(e);
             static_cast<att::AttRecordEditor&>(e).ToggleBreak(1);
         },
         .edited = [](ui::EditorFrame& e) {
             return Reason(e) + (static_cast<att::AttRecordEditor&>(e).BreakUsed(1) ? " with break 2" : "");
         },
         .editedText = "Krank with break 2",
         .editStored = "YUANYING = 'Krank' AND USED_SLEEPTIME_1 = 1",
         .changeColumn = "ENDTIME",
         .changes = {{"'2024-05-06 21:30:00'", "21:30:00"}, {"'2024-05-06 21:00:00'", "21:00:00"}},
         .changeShown = EndTime,
         .personGone = "2"},
        {.editor = "CAttReport5EditRemarkDlg",
         .table = "tb_REPORT_5_REMARK",
         .seed = [](StoredEditors& t) {
             const std::string key = t.FirstNoteKey();
             t.OtherWrites("INSERT OR REPLACE INTO tb_REPORT_5_REMARK VALUES('" + key + "', 'Früh ✓ ')");
             return "CUSTOMKEY = '" + key + "'";
         },
         .open = [](StoredEditors& t) { t.EditFirstNote(); },
         .edit = [](ui::EditorFrame& e) { e.Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->setText("Krank"); },
         .edited = [](ui::EditorFrame& e) { return e.Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->text().toStdString(); },
         .editedText = "Krank",
         .editStored = "REMARK = 'Krank'",
         .changeColumn = "REMARK",
         .changes = {{"'Late'", "Late"}, {"'Later'", "Later"}},
         .changeShown = [](ui::EditorFrame& e) { return e.Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->text().toStdString(); },
         .changeBesideEdit = false,
         .written = {"Changed successfully"},
         .deleted = {kChanged}},  // a note removed is a note changed: the editor opens again on none
        {.editor = "CAttDepartmentSche",
         .table = "tb_DEPARTMENTS",
         .seed = [](StoredEditors& t) {
             t.OtherWrites("UPDATE tb_DEPARTMENTS SET DEPTNAME = 'Früh ✓ ', DefaultSchUID = (SELECT UID FROM tb_NUM_RUN WHERE NAME <> "
                           "'Late week') WHERE DEPTID = '3'");
             return std::string("DEPTID = '3'");
         },
         .open = [](StoredEditors& t) { t.EditDepartmentDefault(); },
         .edit = [](ui::EditorFrame& e) {
             CComboboxEx* combo = e.Combo(CAttDepartmentSche::IDC_SCHEDULE);
             for (int i = 0; i < combo->GetCount(); ++i)
                 if (combo->EntryText(i) == "Late week") {
                     combo->SetCurSel(i);
                     emit combo->Selected(i);
                 }
         },
         .edited = [](ui::EditorFrame& e) { return e.Combo(CAttDepartmentSche::IDC_SCHEDULE)->FaceText().toStdString(); },
         .editedText = "Late week",
         .editStored = "DefaultSchUID = '" + late + "'",
         .changeColumn = "DEPTNAME",
         .changes = {{"'Archiv'", "Dept default(Archiv)"}, {"'Lager'", "Dept default(Lager)"}},
         .changeShown = [](ui::EditorFrame& e) {
             return e.Ctrl<CColorStatic>(CAttDepartmentSche::IDC_TITLE)->text().toStdString();
         }},
    };
}

TEST_F(StoredEditors, ActOnTheRecordAsItIsStored)
{
    for (const EditorRow& row : Rows()) {
        SCOPED_TRACE(row.editor);
        std::string where = row.seed(*this);
        const std::string seeded = RowBytes(row.table, where);
        ASSERT_FALSE(seeded.empty());
        auto update = [&](const std::string& value) {
            OtherWrites(std::string("UPDATE ") + row.table + " SET " + row.changeColumn + " = " + value + " WHERE " + where);
        };

        // An OK without an edit changes no stored byte.
        Answer([](int, ui::EditorFrame&) { return true; });
        row.open(*this);
        EXPECT_EQ(openings, 1);
        EXPECT_EQ(TakeMessages(), row.written);
        EXPECT_EQ(RowBytes(row.table, where), seeded) << "an OK without an edit";

        // Changed before the editor opens: it opens on the change, which an OK without an edit keeps.
        update(row.changes[0].first);
        const std::string changed = RowBytes(row.table, where);
        std::string shown;
        Answer([&](int, ui::EditorFrame& e) { return shown = row.changeShown(e), true; });
        row.open(*this);
        EXPECT_EQ(shown, row.changes[0].second) << "opened on the record as stored";
        EXPECT_EQ(TakeMessages(), row.written);
        EXPECT_EQ(RowBytes(row.table, where), changed);

        // Changed while it is open: told, nothing written, opened again on the record as stored with
        // her edit kept, which OK then writes beside the other's change.
        std::string afterOther, atReopen, editKept, changeAgain;
        Answer([&](int i, ui::EditorFrame& e) {
            if (i == 0) {
                row.edit(e);
                update(row.changes[1].first);
                afterOther = RowBytes(row.table, where);
                return true;
            }
            atReopen = RowBytes(row.table, where);
            editKept = row.edited(e);
            changeAgain = row.changeShown(e);
            return i == 1;
        });
        row.open(*this);
        EXPECT_EQ(openings, 2);
        std::vector<std::string> told{kChanged};
        told.insert(told.end(), row.written.begin(), row.written.end());
        EXPECT_EQ(TakeMessages(), told);
        EXPECT_EQ(atReopen, afterOther) << "nothing written over the other's change";
        EXPECT_EQ(editKept, row.editedText) << "her edit kept";
        if (row.changeBesideEdit) {
            EXPECT_EQ(changeAgain, row.changes[1].second) << "the other's change shown";
        }
        const std::string besideChange = row.changeBesideEdit ? " AND " + row.changeColumn + " = " + row.changes[1].first : "";
        EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + row.table + " WHERE " + where + " AND " + row.editStored + besideChange), 1)
            << "her edit written (beside the other's change)";

        // Deleted while it is open: told, nothing written.
        Answer([&](int i, ui::EditorFrame& e) {
            if (i == 0) {
                row.edit(e);
                OtherWrites(std::string("DELETE FROM ") + row.table + " WHERE " + where);
            }
            return i == 0;
        });
        row.open(*this);
        EXPECT_EQ(TakeMessages(), row.deleted.empty() ? std::vector<std::string>{kGone} : row.deleted);
        EXPECT_EQ(RowBytes(row.table, where), "") << "nothing written";

        // Her person deleted while it is open: refused and told, nothing written.
        if (row.personGone.empty()) continue;
        where = row.seed(*this);
        Answer([&](int i, ui::EditorFrame& e) {
            if (i == 0) {
                row.edit(e);
                OtherWrites("DELETE FROM tb_USERINFO WHERE USERID = '" + row.personGone + "'");
            }
            return i == 0;
        });
        row.open(*this);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{kPersonGone});
        EXPECT_EQ(RowBytes(row.table, where), seeded) << "nothing written";
    }
}

// A note added by another writer while the editor of a row without one is open is a change: told,
// nothing written, and the editor opens again with her text.
TEST_F(StoredEditors, ANoteAddedWhileItsEditorIsOpenIsNotOverwritten)
{
    const std::string key = FirstNoteKey();
    OtherWrites("DELETE FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = '" + key + "'");
    std::vector<std::string> shown;
    Answer([&](int i, ui::EditorFrame& e) {
        shown.push_back(e.Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->text().toStdString());
        if (i > 0) return false;
        e.Edit(CAttReport5EditRemarkDlg::IDC_NOTE)->setText("Mine");
        OtherWrites("INSERT INTO tb_REPORT_5_REMARK VALUES('" + key + "', 'Theirs')");
        return true;
    });
    EditFirstNote();
    EXPECT_EQ(shown, (std::vector<std::string>{"", "Mine"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{kChanged});
    EXPECT_EQ(Text("SELECT REMARK FROM tb_REPORT_5_REMARK WHERE CUSTOMKEY = '" + key + "'"), "Theirs");
}

}  // namespace
