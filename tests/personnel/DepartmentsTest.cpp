// The department page on the list and editor frames, over a platform database and an attendance
// database of their own: the editor's checks, 16 to a page, deletes (refused while a live person
// names the department), Refresh without rereading, the attendance mirror and the home page's reload.
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/PersonnelLinks.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "personnel/GroupInfoMngDlg.h"
#include "personnel/SetupGroupDlg.h"
#include "platform/win/Workers.h"
#include "records/core/FirstPageInfoControl.h"
#include "platform/text/Text.h"
#include "ui/MessageBoxes.h"
#include "ui/UiTestEnv.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"

namespace {

CGroupInfoMngControl* Control() { return TSingleton<CGroupInfoMngControl>::GetInstance(); }
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

class Departments : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();  // reads the language files of the build's program folder
        plat::SetProgramFolder(dir.Path());
        ASSERT_EQ(Store()->OpenDataBase(), 1);
        ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
        app::InstallAttendanceMirror();
        page = TSingleton<CGroupInfoMngDlg>::GetInstance();
        if (!page->IsInitialised()) {
            page->Create(nullptr);
            page->resize(1756, 906);
            page->show();
        }
        // The page is shared by the tests: a tip an earlier one left has had its time.
        for (int kind : {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA, TIP_FINISH}) page->HideTip(kind);
        app::LinkDepartmentPage();
        Reload();
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
    }
    void TearDown() override
    {
        plat::SetModalResponder({});
        plat::WaitWorkers(testwait::kBoundMs);
        QCoreApplication::processEvents();
        CVXAttendanceDB::GetInstance()->Close();
        Store()->CloseDataBase();
        plat::SetProgramFolder("");
    }

    // Rereads the table and shows page 1, as the page does after an add.
    void Reload()
    {
        Control()->ReloadGroupList();
        page->ResetToFirstPage();
        Settle();
    }
    // Until no worker runs and nothing is posted: a result may start the next query.
    void Settle() { ASSERT_TRUE(PumpUntilSettled([] { return plat::LiveWorkers() == 0; })); }
    void Add(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) ASSERT_EQ(Control()->AddGroup(ToAnsi(n).c_str()), 1) << n;
        Reload();
    }
    // The modal windows: the editor gets `typed` and OK; message boxes are read and closed.
    int Answer(QWidget* w)
    {
        if (auto* editor = dynamic_cast<CSetupGroupDlg*>(w)) {
            ColorEdit* edit = editor->Edit(CSetupGroupDlg::IDC_NAME);
            edit->setFocus();
            for (char32_t c : typed.toUcs4()) edit->insert(QString::fromUcs4(&c, 1));  // typed one by one
            entered = edit->text();
            if (onEditor) onEditor(editor);
            editor->OnCommand(editor->Spec().okId, plat::BN_CLICKED);
            EXPECT_TRUE(PumpUntil([&] { return !editor->Saving(); }));
            return plat::IDCANCEL;  // what remains when OK was refused
        }
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            messages.push_back(ToUtf8(box->GetText()));
            if (!boxShot.empty()) {
                EXPECT_TRUE(SaveShot(box, boxShot.c_str()));
                boxShot.clear();
            }
        }
        return plat::IDOK;
    }
    std::vector<std::string> Names()
    {
        std::vector<_stGroupItem> groups;
        Control()->GetGroupList(groups);
        std::vector<std::string> out;
        for (const auto& g : groups) out.push_back(ToUtf8(FieldText(g.szGroupInfo, sizeof g.szGroupInfo)));
        return out;
    }
    std::vector<QString> Column(int cell)
    {
        std::vector<QString> out;
        for (CShowInfo* r : page->m_rows) out.push_back(r->CellText(cell));
        return out;
    }
    int VisibleRowButtons()
    {
        int n = 0;
        for (int r = 0; r < 16; ++r) n += page->RowButton(r)->isVisible();
        return n;
    }
    bool InAttendance(const std::string& deptId, std::string* name = nullptr)
    {
        _stAttDepartment d;
        if (!CAttDepartmentMng::GetInstance()->FindDepartmentByNumber(std::stoi(deptId), d)) return false;
        if (name) *name = ToUtf8(d.DEPTNAME);
        return d.DEPTID == deptId;
    }
    std::string IdOf(const std::string& name)
    {
        std::vector<_stGroupItem> groups;
        Control()->GetGroupList(groups);
        for (const auto& g : groups)
            if (ToUtf8(FieldText(g.szGroupInfo, sizeof g.szGroupInfo)) == name) return std::to_string(g.dwID);
        return "";
    }
    void Press(CMyButton* b) { b->click(); }
    // The system log's department lines of one type ("!" before a failure's text), newest first.
    static std::vector<std::string> DepartmentLog(int type = LOG_DELETE_DEPARTMENT)
    {
        _stLogQuery all{{2000, 1, 1, 0, 0, 0, 0}, {2100, 1, 1, 0, 23, 59, 59}, LOG_CLASS_ERROR};
        std::vector<std::string> failed, out;
        Store()->QueryLogItems(all, {0, 0, 0, 1000}, 0,
                               [&](unsigned, const _stLogItem& row) { failed.push_back(row.szInfo); });
        all.nLogTypeClass = LOG_CLASS_ALL;
        Store()->QueryLogItems(all, {0, 0, 0, 1000}, 0, [&](unsigned, const _stLogItem& row) {
            if (row.dwLogType != unsigned(type)) return;
            const bool error = std::find(failed.begin(), failed.end(), row.szInfo) != failed.end();
            out.push_back((error ? "!" : "") + std::string(row.szInfo));
        });
        return out;
    }

    TempDir dir;
    CGroupInfoMngDlg* page = nullptr;
    QString typed, entered;
    std::function<void(CSetupGroupDlg*)> onEditor;
    std::vector<std::string> messages;
    std::string boxShot;  // the screenshot the next message box is saved to
};

}  // namespace

TEST_F(Departments, EditorChecksThenAddsAndMirrorsToAttendance)
{
    Add({"R&D"});
    struct Case {
        const char* what;
        QString typed;
        const char* message;  // nullptr: added
        std::string stored;
        bool addedElsewhere = false;  // another program (platform-data) stored the name after the page read its list
    } cases[] = {
        {"empty", "", "Please enter the department first", ""},
        {"63 single bytes", QString(63, 'a'), nullptr, std::string(63, 'a')},
        {"the edit takes no 64th byte", QString(64, 'b'), nullptr, std::string(63, 'b')},
        {"42 bytes with a double-byte character", QString::fromUtf8("部") + QString(40, 'c'), nullptr,
         "部" + std::string(40, 'c')},
        {"43 bytes with a double-byte character", QString::fromUtf8("部") + QString(41, 'd'),
         "Chinese department name longer than 21 characters", ""},
        {"an existing name", "R&D", "The department exists already, please change it", ""},
        {"another letter case is another department", "r&d", nullptr, "r&d"},
        {"quotes and wildcards are kept", "O'Brien %_\\", nullptr, "O'Brien %_\\"},
        {"a character without a CP936 form", QString::fromUtf8("Team 😀"),
         "The department name has characters that cannot be saved", ""},
        {"a name another program added", "Front desk", "The department exists already, please change it", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        typed = c.typed;
        messages.clear();
        const auto before = Names();
        const int reloads = TSingleton<CFirstPageInfoControl>::GetInstance()->m_nReloadGroupsCalls;
        if (c.addedElsewhere) {
            ASSERT_EQ(Store()->InsertGroupItem(c.typed.toStdString().c_str()), 1);
        }
        page->OnCommand(CGroupInfoMngDlg::IDC_ADD, plat::BN_CLICKED);
        Settle();
        if (c.message) {
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
            EXPECT_EQ(Names(), before);
            EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
            continue;
        }
        EXPECT_TRUE(messages.empty());
        auto names = Names();
        ASSERT_EQ(names.size(), before.size() + 1);
        EXPECT_EQ(names.back(), c.stored);
        EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
        std::string mirrored;
        EXPECT_TRUE(InAttendance(IdOf(c.stored), &mirrored));
        EXPECT_EQ(mirrored, c.stored);
        EXPECT_EQ(Column(1045)[names.size() - 1], QString::fromStdString(c.stored));
        EXPECT_EQ(TSingleton<CFirstPageInfoControl>::GetInstance()->m_nReloadGroupsCalls, reloads + 1);
    }
}

// A department is added to both databases or to neither: an add the attendance database refuses
// (here a trigger standing in for a full disk) or cannot be asked about (closed) shows the Failed tip
// and leaves no row anywhere; the number of a row taken back is not given again.
TEST_F(Departments, AnAddTheAttendanceDatabaseRefusesLeavesNothing)
{
    Add({"R&D"});
    auto rows = [&](const std::string& file, const std::string& sql) {
        store::Db raw;
        EXPECT_EQ(raw.Open(dir.Path() + "/Data/data/" + file), 0);
        store::Stmt st = raw.PrepareOnce(sql);
        return st.Next() ? st.Text(0) : std::string();
    };
    auto attendanceSql = [&](const char* sql) {
        store::Db raw;
        ASSERT_EQ(raw.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec(sql));
    };
    auto add = [&](const char* name) {
        typed = name;
        page->OnCommand(CGroupInfoMngDlg::IDC_ADD, plat::BN_CLICKED);
        Settle();
    };
    attendanceSql("CREATE TRIGGER refuse BEFORE INSERT ON tb_DEPARTMENTS BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    add("Sales");
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    attendanceSql("DROP TRIGGER refuse");
    CVXAttendanceDB::GetInstance()->Close();
    add("Sales");
    EXPECT_TRUE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(rows("GroupItemEx.db", "SELECT group_concat(dwID || ' ' || szGroupInfo) FROM GroupItemTable"), "1 R&D");
    EXPECT_EQ(Names(), std::vector<std::string>{"R&D"});

    ASSERT_EQ(CVXAttendanceDB::GetInstance()->Open((dir.Path() + "/Data/data/vxattendance.db").c_str()), 0);
    add("Sales");
    EXPECT_TRUE(page->IsTipShown(TIP_SUCCESS));
    EXPECT_EQ(rows("GroupItemEx.db", "SELECT group_concat(dwID || ' ' || szGroupInfo) FROM GroupItemTable"), "1 R&D,3 Sales");
    EXPECT_EQ(rows("vxattendance.db", "SELECT group_concat(DEPTID || ' ' || DEPTNAME) FROM tb_DEPARTMENTS"), "1 R&D,3 Sales");
    EXPECT_EQ(DepartmentLog(LOG_ADD_DEPARTMENT),
              (std::vector<std::string>{"Add department", "!Add department failed", "!Add department failed", "Add department"}));
}

TEST_F(Departments, SixteenToAPageAndDeletingTheLastRowGoesBackToPageOne)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 17; ++i) names.push_back("Dept " + std::to_string(i));
    Add(names);
    EXPECT_EQ(page->m_pager.pageCount, 2);
    EXPECT_EQ(Column(1044)[15], "16");
    EXPECT_EQ(VisibleRowButtons(), 16);
    const std::string last = IdOf("Dept 17");
    ASSERT_TRUE(InAttendance(last));

    Press(page->m_pageButtons[1]);
    Settle();
    EXPECT_EQ(Column(1044)[0], "17");
    EXPECT_EQ(Column(1045)[0], "Dept 17");
    EXPECT_EQ(Column(1044)[1], "");
    EXPECT_EQ(VisibleRowButtons(), 1);

    const int reloads = TSingleton<CFirstPageInfoControl>::GetInstance()->m_nReloadGroupsCalls;
    Press(page->RowButton(0));
    Settle();
    EXPECT_EQ(page->m_pager.currentPage, 1);
    EXPECT_EQ(page->m_pager.pageCount, 1);
    EXPECT_TRUE(page->m_pageButtons[0]->isHidden());
    EXPECT_EQ(Column(1045)[15], "Dept 16");
    EXPECT_EQ(Names().size(), 16u);
    EXPECT_FALSE(InAttendance(last));
    EXPECT_EQ(TSingleton<CFirstPageInfoControl>::GetInstance()->m_nReloadGroupsCalls, reloads + 1);
}

TEST_F(Departments, ADepartmentALivePersonNamesIsNotDeleted)
{
    Add({"Sales", "Finance"});
    _stPersonItem person{};
    _stPersonExtraItem extra{};
    CopyToField(person.szName, sizeof person.szName, "Li Lei");
    CopyToField(extra.szGroupInfo, sizeof extra.szGroupInfo, "Sales");
    person.dwCustomizeID = 7;
    ASSERT_EQ(Store()->InsertPersonItem("", "", person, extra), 1);

    Press(page->RowButton(0));
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{"People are in this department. Delete or move them first"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"Sales", "Finance"}));
    _stLogQuery all{{2000, 1, 1, 0, 0, 0, 0}, {2100, 1, 1, 0, 23, 59, 59}, 0};
    unsigned logged = 0;
    Store()->QueryLogItemCount(all, 0, logged);
    EXPECT_EQ(logged, 2u);  // the two "Add department" lines, no delete line

    ASSERT_EQ(Store()->DeletePersonItems({7}), 1);
    Press(page->RowButton(0));
    Settle();
    EXPECT_EQ(Names(), std::vector<std::string>{"Finance"});
    EXPECT_EQ(Column(1045)[0], "Finance");
}

// A department is deleted from both databases or from neither: a delete the attendance database
// refuses keeps it in both, tells the operator so in words and logs a failed delete; one another
// program added in both since the attendance cache was read (platform-data) leaves neither.
TEST_F(Departments, ADeleteTheAttendanceDatabaseRefusesKeepsItInBoth)
{
    Add({"Sales"});
    const std::string sales = IdOf("Sales");
    auto attendanceSql = [&](const std::string& sql) {
        store::Db raw;
        ASSERT_EQ(raw.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
        ASSERT_TRUE(raw.Exec(sql.c_str()));
    };
    auto departments = [&] {
        store::Db raw;
        EXPECT_EQ(raw.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
        store::Stmt st = raw.PrepareOnce("SELECT group_concat(DEPTID || ' ' || DEPTNAME) FROM tb_DEPARTMENTS");
        return st.Next() ? st.Text(0) : std::string();
    };
    attendanceSql("CREATE TRIGGER refuse BEFORE DELETE ON tb_DEPARTMENTS BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    boxShot = "personnel-department-kept";
    Press(page->RowButton(0));
    Settle();
    EXPECT_EQ(messages, std::vector<std::string>{"The attendance database could not delete this department. It was kept"});
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED)) << "the box says it, not a passing picture";
    EXPECT_EQ(DepartmentLog(), std::vector<std::string>{"!Delete department failed"});
    Reload();
    EXPECT_EQ(Names(), std::vector<std::string>{"Sales"});
    EXPECT_EQ(departments(), sales + " Sales");
    attendanceSql("DROP TRIGGER refuse");

    // Another program's department: in the store and the attendance database, not in the cache.
    unsigned other = 0;
    ASSERT_EQ(Store()->InsertGroupItem("Elsewhere", 0, other), 1);
    attendanceSql("INSERT INTO tb_DEPARTMENTS(UID, DEPTID, DEPTNAME) VALUES('elsewhere-uid', '" + std::to_string(other) +
                  "', 'Elsewhere')");
    Reload();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Sales", "Elsewhere"}));
    page->HideTip(TIP_FAILED);
    Press(page->RowButton(1));
    Settle();
    EXPECT_FALSE(page->IsTipShown(TIP_FAILED));
    EXPECT_EQ(Names(), std::vector<std::string>{"Sales"});
    EXPECT_EQ(departments(), sales + " Sales");
    EXPECT_EQ(DepartmentLog(), (std::vector<std::string>{"Delete department", "!Delete department failed"}));
}

// A delete that waits for a busy attendance database (another program holds its write lock) shows
// Please Wait until its answer comes, the box then; meanwhile the department list is read without
// waiting (the person editor and the terminal link read it), and a second DELETE starts nothing.
TEST_F(Departments, ADeleteThatWaitsShowsThatItIsWorking)
{
    Add({"Sales", "Finance"});
    store::Db other;
    ASSERT_EQ(other.Open(dir.Path() + "/Data/data/vxattendance.db"), 0);
    ASSERT_TRUE(other.Exec("CREATE TRIGGER refuse BEFORE DELETE ON tb_DEPARTMENTS BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    ASSERT_TRUE(other.Exec("BEGIN IMMEDIATE"));
    Press(page->RowButton(0));
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    // The platform's row is gone: the delete now waits for the attendance database.
    ASSERT_TRUE(PumpUntil([] {
        std::vector<_stGroupItem> stored;
        CGroupInfoMngControl::QueryStoredGroups(stored);
        return stored.size() == 1;
    }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Sales", "Finance"}));
    Press(page->RowButton(1));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty()) << "answered before the attendance database was free";
    EXPECT_TRUE(page->IsTipShown(TIP_PLEASE_WAIT));
    EXPECT_TRUE(SaveShot(page, "personnel-departments-deleting"));

    ASSERT_TRUE(other.Exec("COMMIT"));
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages, std::vector<std::string>{"The attendance database could not delete this department. It was kept"});
    EXPECT_FALSE(page->IsTipShown(TIP_PLEASE_WAIT));
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Sales", "Finance"}));
    EXPECT_EQ(DepartmentLog(), std::vector<std::string>{"!Delete department failed"});
}

TEST_F(Departments, RefreshGoesBackToPageOneWithoutRereadingTheTable)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 20; ++i) names.push_back("Team " + std::to_string(i));
    Add(names);
    Press(page->m_pageButtons[1]);
    Settle();
    ASSERT_EQ(page->m_pager.currentPage, 2);
    ASSERT_EQ(Store()->InsertGroupItem("Added elsewhere"), 1);
    Press(page->Button(CGroupInfoMngDlg::IDC_REFRESH));
    Settle();
    EXPECT_EQ(page->m_pager.currentPage, 1);
    EXPECT_EQ(Column(1045)[0], "Team 1");
    EXPECT_EQ(Names().size(), 20u);
}

TEST_F(Departments, Screenshots)
{
    Add({"Research & Development", "Production", "Quality Assurance", "Sales", "Marketing", "Finance",
         "Human Resources", "Purchasing", "Logistics", "IT Support", "Security", "Facilities", "Customer Service",
         "Legal", "Administration", "Warehouse", "研发中心", "Reception"});
    // The page as it stands when nothing is under way: no tip of an earlier action in the picture.
    for (int kind : {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA, TIP_PLEASE_WAIT}) EXPECT_FALSE(page->IsTipShown(kind)) << kind;
    EXPECT_TRUE(SaveShot(page, "personnel-departments"));
    typed = "Training";
    onEditor = [](CSetupGroupDlg* editor) { EXPECT_TRUE(SaveShot(editor, "personnel-department-editor")); };
    page->OnCommand(CGroupInfoMngDlg::IDC_ADD, plat::BN_CLICKED);
    Settle();
    EXPECT_EQ(Names().back(), "Training");
}
