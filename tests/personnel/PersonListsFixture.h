/*
 * Builds the page tests' world and drives the two list pages the way a user would. Open has to
 * come first: it starts the terminals, creates the pages once per process, clears what an earlier
 * test left on them and saves the persons. Search then picks an item, types and presses the
 * button, Settle pumps until the workers' results are applied, and Cards and Total read back what
 * is shown. Modal windows go to Answer, which records them in boxes, warnings and editorModes and
 * replies by confirm and onEditor. The remaining helpers look past the pages into the database
 * files and the terminals' own lists.
 */
#pragma once
// The staff and visitor pages with their controllers over the platform's databases, the attendance
// mirror and simulated terminals on the test's loopback block: 12 staff (customize ids 1-12) and 4
// visitors (13-16), the pages shown and searched, the person editor and the message boxes answered.
#include <QTest>

#include <algorithm>

#include "common/DateTime.h"
#include "common/QtApp.h"
#include "personnel/AdvancedSearch.h"
#include "personnel/PersonInfoMngDlg.h"
#include "personnel/PersonInfoWndDlg.h"
#include "personnel/VisitorInfoMngDlg.h"
#include "personnel/core/ListSearch.h"
#include "tests/personnel/PersonnelFixture.h"
#include "tests/ui/widgets/Helpers.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/Notify.h"
#include "ui/widgets/PngButton.h"

// The pages and controllers are singletons, so a search, a tip or a tick outlives the test that
// made it. Open clears tips and ticks; the last search stays.
inline CPersonInfoMngDlg* StaffPage() { return TSingleton<CPersonInfoMngDlg>::GetInstance(); }
inline CVisitorInfoMngDlg* VisitorPage() { return TSingleton<CVisitorInfoMngDlg>::GetInstance(); }
inline CPersonInfoMngControl* Staff() { return TSingleton<CPersonInfoMngControl>::GetInstance(); }
inline CVisitorInfoMngControl* Visitors() { return TSingleton<CVisitorInfoMngControl>::GetInstance(); }

// The JPEG bytes travel in a std::string and can hold zeros, so callers pass data() with size()
// and never treat them as C text.
inline std::string Face(const std::string& label)
{
    const std::vector<uint8_t> jpeg = sim::MakeJpeg(106, 138, label);
    return std::string(jpeg.begin(), jpeg.end());
}

// The texts are UTF-8 and pass through ToAnsi wherever they enter a fixed field that may hold
// Chinese.
struct Someone {
    const char* name;
    int gender;
    const char* department;  // staff; visitors: the person visited
    const char* telephone;
    const char* idNumber;
};

// Customize ids 1-12, in this order.
inline const Someone kStaff[] = {
    {"O'Brien", 0, "R&D", "13800000001", "110101199001010011"},
    {"100% Li", 1, "R&D", "13800000002", "110101199001010022"},
    {"张三", 0, "研发部", "13912345678", "44010119851212003X"},
    {"Chen Jie", 0, "Sales", "13900000004", "320102198803040044"},
    {"Wang Fang", 1, "Sales", "13900000005", "320102198905050055"},
    {"Liu Yang", 0, "Sales", "13900000006", "320102199006060066"},
    {"Zhao Lei", 0, "Sales", "13900000007", "320102199107070077"},
    {"Sun Li", 1, "Sales", "13900000008", "320102199208080088"},
    {"Zhou Min", 1, "Sales", "13900000009", "320102199309090099"},
    {"Wu Hao", 0, "Front desk", "13900000010", "320102199410100100"},
    {"Xu Ting", 1, "Front desk", "13900000011", "320102199511110111"},
    {"Ma Jun", 0, "Front desk", "13900000012", "320102199612120122"},
};
// Customize ids 13-16: a date window, a time window, a pass count, a window that ended yesterday.
inline const Someone kVisitors[] = {
    {"Visitor Hu", 0, "Zhang Wei", "13700000013", "510104199201010133"},
    {"Visitor Gao", 1, "Zhang Wei", "13700000014", "510104199302020144"},
    {"Visitor Lin", 1, "Li Na", "13700000015", "510104199403030155"},
    {"Visitor Ye", 0, "O'Neil", "13700000016", "510104199504040166"},
};

// Half-open range: Names(kStaff + 10, kStaff + 12) gives Xu Ting and Ma Jun, the third page of the
// full list.
inline std::vector<std::string> Names(const Someone* from, const Someone* to)
{
    std::vector<std::string> out;
    for (const Someone* s = from; s != to; ++s) out.push_back(s->name);
    return out;
}

class PersonLists : public PersonnelFixture {
protected:
    void SetUp() override { TestApp(); }
    void TearDown() override
    {
        // The responder holds this fixture's address and an installed search dialog may hold a
        // test's locals, while the pages live on. Both go first; then the workers finish before
        // the base fixture takes down what they work on.
        plat::SetModalResponder({});
        personnel::InstallAdvancedSearch(nullptr);
        Staff()->WaitIdle();
        Visitors()->WaitIdle();
        PersonnelFixture::TearDown();
    }

    // The link (terminals simulated), the pages, the fixture's persons (saved silently, staff in
    // their departments and mirrored as attendance users) and the modal answers.
    void Open(int terminals, bool withPersons = true)
    {
        Start(terminals);
        for (QWidget* page : {static_cast<QWidget*>(StaffPage()), static_cast<QWidget*>(VisitorPage())}) {
            // The first Open of the process creates the windows; later ones find them initialised
            // and reuse them.
            auto* window = static_cast<plat::Window*>(page);
            if (!window->IsInitialised()) {
                window->Create(nullptr);
                window->resize(1756, 906);
                window->show();
            }
        }
        // A success tip left by an earlier test would satisfy the next IsTipShown at once.
        for (ui::ListPageFrame* page : {static_cast<ui::ListPageFrame*>(StaffPage()),
                                        static_cast<ui::ListPageFrame*>(VisitorPage())})
            for (int tip : {TIP_SUCCESS, TIP_FAILED, TIP_NO_DATA, TIP_PLEASE_WAIT, TIP_FINISH}) page->HideTip(tip);
        // Ticks are kept by customize id and the ids start at 1 again, so old ticks would fall on
        // the new persons.
        Staff()->ClearSelection();
        Visitors()->ClearSelection();
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
        if (!withPersons) return;
        for (const char* d : {"R&D", "研发部", "Sales", "Front desk"}) AddDepartment(d);
        const store::LocalTime now = store::Now();
        const std::vector<_stDeviceInfo> online = Online();  // every staff member on every terminal
        // The order of saving gives the ids: staff take 1-12, then visitors 13-16. With no
        // terminals the target list is empty. Visitors are saved without targets, so the terminals
        // are not given them here.
        for (const Someone& s : kStaff) Save(s, 0, online);
        for (int i = 0; i < 4; ++i) {
            // Kinds for i = 0 to 3 are 1, 2, 3, 1: date window, time window, pass count and again
            // a date window.
            _stPersonItem p = Person(kVisitors[i], i == 2 ? 3 : i == 3 ? 1 : i + 1);
            p.ValidBeginTime = DT(now.year, now.month, now.day, 9, 30);
            p.ValidEndTime = DT(now.year + 1, 1, 1, 18);
            if (i == 2) p.dwEffectNumber = 5;
            if (i == 3) {
                // 1 January 09:00 to 2 January 18:00 of last year, which is over on whatever day
                // the test runs.
                p.ValidBeginTime = DT(now.year - 1, 1, 1, 9);
                p.ValidEndTime = DT(now.year - 1, 1, 2, 18);
            }
            SaveRecord(p, kVisitors[i], Visitors());
        }
    }
    // Everything not set here stays zero, the customize id included; the save hands out the
    // number.
    static _stPersonItem Person(const Someone& s, int kind)
    {
        _stPersonItem p{};
        CopyToField(p.szName, sizeof p.szName, ToAnsi(s.name));
        p.dwGender = s.gender;
        CopyToField(p.szTelNum1, sizeof p.szTelNum1, s.telephone);
        CopyToField(p.szIDCard, sizeof p.szIDCard, s.idNumber);
        p.bUserValidList = kind;
        // For 44010119851212003X the digits from offset 6 give 1985, 12 and 12. An ID of another
        // length, such as "ID-R", keeps a zero birthday, and the length check keeps substr and
        // stoi away from it.
        const std::string id = s.idNumber;  // the birthday the ID number holds
        if (id.size() == 18)
            p.stBirthday = {uint16_t(std::stoi(id.substr(6, 4))), uint8_t(std::stoi(id.substr(10, 2))),
                            uint8_t(std::stoi(id.substr(12, 2)))};
        return p;
    }
    void Save(const Someone& s, int kind, std::vector<_stDeviceInfo> targets = {})
    {
        SaveRecord(Person(s, kind), s, Staff(), std::move(targets));
    }
    // The department column has two meanings: for kind 0 it fills the notes and the group, for a
    // visitor the name of the person visited.
    void SaveRecord(_stPersonItem p, const Someone& s, personnel::PersonSaver* saver,
                    std::vector<_stDeviceInfo> targets = {})
    {
        personnel::PersonSaveTask t;
        const std::string name = s.name;
        const bool latin = std::all_of(name.begin(), name.end(), [](char c) { return c > 0; });
        t.picture = Face(latin ? name : "Zhang San");  // the picture's label is drawn in Latin letters
        // Set before p is copied into the task; afterwards the task would carry the old size.
        p.dwPicSize = int32_t(t.picture.size());
        t.person = p;
        if (p.bUserValidList == 0) {
            CopyToField(t.person.szNotes, sizeof t.person.szNotes, ToAnsi(s.department));
            CopyToField(t.extra.szGroupInfo, sizeof t.extra.szGroupInfo, ToAnsi(s.department));
        } else {
            CopyToField(t.extra.szOwnerName, sizeof t.extra.szOwnerName, ToAnsi(s.department));
        }
        t.targets = std::move(targets);
        t.silent = true;
        // A failed ASSERT leaves this function alone, so Open goes on with the next person and the
        // failure names the one that was refused.
        ASSERT_EQ(saver->SavePerson(t), 1) << s.name;
    }

    // The modal windows: message boxes are read and closed, the delete confirmation answered, the
    // person editor filled by onEditor and confirmed.
    int Answer(QWidget* w)
    {
        // The order of the casts doesn't matter to the tests, but a window of none of these types
        // falls through to IDCANCEL, so an unexpected dialog closes and doesn't hang the run.
        if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
            boxes.push_back(ToUtf8(box->GetText()));
            return plat::IDOK;
        }
        if (auto* warning = dynamic_cast<CWarningDlg*>(w)) {
            warnings.push_back(warning->m_nCount);
            return confirm;
        }
        if (auto* editor = dynamic_cast<CPersonInfoWndDlg*>(w)) {
            // onEditor may pick a department, which needs the lists to be filled.
            EXPECT_TRUE(PumpUntil([&] { return editor->ListsLoaded(); }));
            editorModes.push_back(editor->Mode());
            if (onEditor) onEditor(*editor);
            // OK is pressed after the check of a picture has ended, so the confirmation acts on
            // its result.
            EXPECT_TRUE(PumpUntil([&] { return !editor->PictureCheckRunning(); }));  // a picture taken
            editor->OnCommand(CPersonInfoWndDlg::IDC_OK, plat::BN_CLICKED);
            return plat::IDCANCEL;  // what remains when OK was refused
        }
        return plat::IDCANCEL;
    }

    // Until the page's workers are done and what they posted is applied (a result may start the
    // next search).
    static void Settle(ui::ListControlBase& control)
    {
        // The condition is true each time it is asked; its work is the WaitIdle inside, repeated
        // because an applied result can start another worker.
        ASSERT_TRUE(PumpUntilSettled([&] {
            control.WaitIdle();
            return true;
        }));
    }
    // A refused text ends in boxes with no new search, and the page keeps its former cards.
    template <class Page>
    void Search(Page* page, int item, const QString& text)
    {
        page->OnMessage(widgets::CBEX_SELECT, 0, item);  // as a pick in the chooser
        page->SearchCombo()->SetCurSel(item);
        page->SearchEdit()->setText(text);
        page->OnCommand(Page::IDC_SEARCH, plat::BN_CLICKED);
        Settle(page->Control());
    }
    // Cell 1044 holds the name. Rows without one are left out, so the size of the result is the
    // number of cards shown.
    template <class Page>
    static std::vector<std::string> Cards(Page* page)
    {
        std::vector<std::string> out;
        for (int r = 0; r < 5; ++r) {
            const QString name = page->m_rows[r]->CellText(1044);
            if (!name.isEmpty()) out.push_back(name.toStdString());
        }
        return out;
    }
    template <class Page>
    static std::string Total(Page* page)
    {
        return ToUtf8(page->TotalText());
    }
    // Box 0 is select-all, 1 to 5 are the cards from the top: box 2 on page 2 is the seventh
    // person found.
    static void Tick(ui::ListPageFrame* page, int box) { page->OnCheckBox(box); }
    // Log lines of the list-delete type: "device|error|text".
    std::vector<std::string> DeleteLog()
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/" +
                           CDataBaseOperation::FileName(CDataBaseOperation::TB_LOGITEM)),
                  0);
        // Device 0 stands for the database's own line, as in "0|0|List deleted successfully";
        // terminals log under 1001, 1002. Ordering by dwID keeps the order of writing.
        store::Stmt s = raw.PrepareOnce("SELECT dwDeviceID || '|' || dwbError || '|' || szInfo FROM LogItemTable "
                                        "WHERE dwLogType = 49 ORDER BY dwID");
        std::vector<std::string> out;
        while (s.Next()) out.push_back(s.Text(0));
        return out;
    }
    // The delete log lines after the first `from`, sorted (online terminals are told in the order
    // they came online).
    std::vector<std::string> NewLines(size_t from)
    {
        std::vector<std::string> lines = DeleteLog();
        // The min keeps the erase inside the vector when there are fewer lines than expected; the
        // comparison in the test then fails, not the erase.
        lines.erase(lines.begin(), lines.begin() + std::min(from, lines.size()));
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    static int Punches(unsigned customizeId) { return AttendanceRows("tb_acc_monitor_log", customizeId); }
    // The rows of an attendance table with this USERID.
    static int AttendanceRows(const std::string& table, unsigned customizeId)
    {
        store::Db raw;
        EXPECT_EQ(raw.Open(CDataBaseOperation::DataFolder() + "/vxattendance.db"), 0);
        // A table name can't be a bound parameter, so it is joined in; the id is bound as text.
        // COUNT yields a row even for no match, so -1 means the statement itself failed and can't
        // pass for 0.
        store::Stmt s = raw.PrepareOnce("SELECT COUNT(*) FROM " + table + " WHERE USERID = ?1");
        s.Bind(1, std::to_string(customizeId));
        return s.Next() ? s.Int(0) : -1;
    }
    // Counts staff and visitors together, 16 after Open. Deleted persons keep their row with
    // dwbDelete set.
    int LivePersons() { return std::stoi(Value(CDataBaseOperation::TB_PERSONITEM, "SELECT COUNT(*) FROM PersonItemTable WHERE dwbDelete = 0")); }
    bool Deleted(unsigned customizeId)
    {
        return Value(CDataBaseOperation::TB_PERSONITEM, "SELECT dwbDelete FROM PersonItemTable WHERE dwCustomizeID = " +
                                                            std::to_string(customizeId)) == "1";
    }
    // Terminals are numbered from 1 here; number 2 is device 1002 in the database and the log.
    std::string Held(int terminal) { return Cmd("dump " + std::to_string(terminal) + " persons"); }
    static bool Holds(const std::string& dump, unsigned id)
    {
        // The space after the number keeps id 1 from matching id 12.
        return dump.find("person id=" + std::to_string(id) + " ") != std::string::npos;
    }

    std::vector<std::string> boxes;
    std::vector<int> warnings;
    std::vector<int> editorModes;
    // Set to IDCANCEL to turn the next delete down.
    int confirm = plat::IDOK;
    // Left empty, the editor is confirmed just as it opened.
    std::function<void(CPersonInfoWndDlg&)> onEditor;
};
