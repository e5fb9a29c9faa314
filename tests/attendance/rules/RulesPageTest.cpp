// The attendance rules page over a database of its own: the defaults of an empty table, the edit and
// save cycle with the texts it stores, a locked database, what the minute fields take, and rules
// switched off and on again (also a mode an older database holds, and a rule switched on with none).
#include <QTest>

#include <memory>

#include "RulePagesFixture.h"
#include "attendance/AttRuleMngDlg.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/MyButton.h"
#include "ui/widgets/PngButton.h"

namespace {

// The page is opened in SetUp, over a table that is still empty. A test that inserts a row with
// Sql afterwards therefore has to press Refresh before the page shows it. The helpers act on the
// page held in `page`, so after a second Open() they read the new page.
class RulesPage : public RulePagesTest {
protected:
    void SetUp() override
    {
        // The base goes first: it sets up the database the page reads as it opens.
        RulePagesTest::SetUp();
        Open();
    }
    void Open() { page = OpenPage<CAttRuleMngDlg>(); }
    std::string Text(int id) { return page->Edit(id)->text().toStdString(); }
    void Type(int id, const char* text)
    {
        // The field is emptied and the text sent as single key presses, so whatever the field does
        // with key input applies. A test can then see that "1e3" leaves 13, which setting the text
        // in one go might not show.
        page->Edit(id)->clear();
        QTest::keyClicks(page->Edit(id), text);
    }
    // A press without a release is enough to switch a rule, and each press turns it over: on, off,
    // on again.
    void Press(int id) { QTest::mousePress(page->Box(id), Qt::LeftButton); }
    // isVisibleTo(page) asks whether the control itself is hidden within the page, so the answer
    // does not depend on the page being on the screen.
    bool Shown(int id) { return page->Control(id)->isVisibleTo(page); }
    CAttRuleMngDlg* page = nullptr;
};

TEST_F(RulesPage, AnEmptyTableShowsTheDefaultsAndSavingStoresOneRow)
{
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_LATE), "5");
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_EARLY), "5");
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_NO_IN_MINUTES), "") << "a rule that is off shows no minutes";
    EXPECT_TRUE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_ONCE_LATE), "");
    EXPECT_EQ(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE)->FaceText(), "");
    EXPECT_EQ(page->Edit(CAttRuleMngDlg::IDC_LATE)->CurrentBackground(), QColor(5, 62, 92)) << "not the labels' fill";
    EXPECT_FALSE(page->Edit(CAttRuleMngDlg::IDC_LATE)->isEnabled()) << "locked until Edit";
    EXPECT_FALSE(page->Ctrl<CMyButton>(CAttRuleMngDlg::IDC_SAVE)->isEnabled());
    // The fives shown above are defaults held by the page. Opening it writes nothing; the row
    // comes with the first Save.
    EXPECT_TRUE(StoredRules().empty());

    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    ASSERT_TRUE(page->Edit(CAttRuleMngDlg::IDC_LATE)->isEnabled());
    Type(CAttRuleMngDlg::IDC_LATE, "7");
    Press(CAttRuleMngDlg::IDC_NO_IN_ON);
    EXPECT_EQ(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE)->FaceText(), "") << "no mode is picked for the operator";
    PickItem(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE), 0);  // Late
    // The minutes are typed while "Late" is picked, since picking "Absence" next hides the field.
    // Its text has to survive being hidden to reach the stored row.
    Type(CAttRuleMngDlg::IDC_NO_IN_MINUTES, "30");
    PickItem(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE), 1);  // Absence
    EXPECT_FALSE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    EXPECT_FALSE(Shown(CAttRuleMngDlg::IDC_NO_IN_TAIL));
    Press(CAttRuleMngDlg::IDC_ONCE_LATE_ON);
    Type(CAttRuleMngDlg::IDC_ONCE_LATE, "45");
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Saved successfully"});
    // The parts are late minutes, early minutes, then one text per rule. "1_1_30" is on, mode 1
    // (Absence), 30 minutes; "0_0_0" is the missing out punch, left off; "1_45" is on with 45
    // minutes; the last rule is off.
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"7|5|1_1_30|0_0_0|1_45|0_0"}) << "the hidden minutes are kept";
    EXPECT_FALSE(page->Editing());
    EXPECT_FALSE(page->Edit(CAttRuleMngDlg::IDC_ONCE_LATE)->isEnabled());

    // A successful Save locks the page again, so each further change starts with Edit.
    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    Type(CAttRuleMngDlg::IDC_EARLY, "9");
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"7|9|1_1_30|0_0_0|1_45|0_0"}) << "the same single row";

    Open();  // a new page shows what is stored
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_NO_IN_MINUTES), "30");
    EXPECT_FALSE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    EXPECT_EQ(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE)->FaceText(), "Absence");
}

TEST_F(RulesPage, ALockedDatabaseShowsItsErrorAndThePageStaysEditable)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.File("Data/data/vxattendance.db").c_str(), &other), SQLITE_OK);
    // An exclusive transaction on a second connection keeps the page's own connection from writing
    // until the COMMIT below. Save then fails with SQLite's own text, which the page shows as it
    // is.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    Type(CAttRuleMngDlg::IDC_LATE, "8");
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"database is locked"});
    EXPECT_TRUE(page->Editing());
    EXPECT_TRUE(page->Edit(CAttRuleMngDlg::IDC_LATE)->isEnabled());
    EXPECT_TRUE(page->Ctrl<CMyButton>(CAttRuleMngDlg::IDC_SAVE)->isEnabled());

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Save is pressed again without Edit or retyping: the failed attempt left the page in editing,
    // with the 8 still in its field.
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Saved successfully"});
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"8|5|0_0_0|0_0_0|0_0|0_0"}) << "rules that are off store zeros";
}

TEST_F(RulesPage, MinuteFieldsTakeDigitsUpToADay)
{
    struct Case {
        const char* typed;
        // The minus sign and the "e" are dropped while the digits stay, so "-5" gives 5 and "1e3"
        // gives 13. The eleven nines, more than a 32-bit int holds, end at 1440, which is 24 * 60.
        // An empty field counts as 0 and does not fall back to the default 5.
        int stored;
    } cases[] = {{"", 0}, {"-5", 5}, {"1e3", 13}, {"99999999999", 1440}, {"45", 45}};
    for (const Case& c : cases) {
        page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
        Type(CAttRuleMngDlg::IDC_EARLY, c.typed);
        page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
        // The value is checked twice, in the page's own copy and in the row read back, so that the
        // two cannot drift apart.
        EXPECT_EQ(page->Setting().earlyGrace, c.stored) << c.typed;
        _stAttSetting read{};
        Db()->LoadSetting(read);
        EXPECT_EQ(read.earlyGrace, c.stored) << c.typed;
    }
}

TEST_F(RulesPage, ARuleSwitchedOffStoresZerosAndAnOlderModeIsKept)
{
    // A mode no item stands for (an older database's -1) acts as an absence and stays until picked.
    Sql("INSERT INTO tb_SETTING_2 VALUES('00000000000000000000000000000001', 5, 5, '1_-1_20', '0_0_0', '1_50', '0_0')");
    // The page was opened before the row was inserted; Refresh reads it in but leaves the fields
    // locked.
    page->OnCommand(CAttRuleMngDlg::IDC_REFRESH, plat::BN_CLICKED);
    EXPECT_TRUE(page->Box(CAttRuleMngDlg::IDC_NO_IN_ON)->EnabledLook() == false) << "still locked";
    EXPECT_EQ(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE)->FaceText(), "");
    // The stored 20 minutes are hidden as they are for "Absence", although the mode box is blank.
    EXPECT_FALSE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_ONCE_LATE), "50");

    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    Press(CAttRuleMngDlg::IDC_ONCE_LATE_ON);  // off
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    // Saving keeps "1_-1_20" whole, with the unknown mode and the hidden minutes, while the rule
    // switched off goes from "1_50" to "0_0".
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"5|5|1_-1_20|0_0_0|0_0|0_0"});

    // Refresh reads the stored "0_0" back, so the earlier 50 is gone before the rule is switched
    // on again.
    page->OnCommand(CAttRuleMngDlg::IDC_REFRESH, plat::BN_CLICKED);
    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    Press(CAttRuleMngDlg::IDC_ONCE_LATE_ON);  // on again: no minutes until typed
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_ONCE_LATE), "");
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    // A rule that is on with an empty field is stored as "1_0".
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"5|5|1_-1_20|0_0_0|1_0|0_0"});
}

TEST_F(RulesPage, AMissingPunchRuleSwitchedOnWithoutAModeStoresNoMode)
{
    // Off as stored, on again after an "Absence" was shown: no item picked in either case keeps the
    // rule without a mode of the operator's choosing (-1, which the computation counts as an absence).
    Sql("INSERT INTO tb_SETTING_2 VALUES('00000000000000000000000000000001', 5, 5, '0_0_0', '1_1_15', '0_0', '0_0')");
    page->OnCommand(CAttRuleMngDlg::IDC_REFRESH, plat::BN_CLICKED);
    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    Press(CAttRuleMngDlg::IDC_NO_IN_ON);
    // Item 0 is "Late", and the stored text of the rule is "0_0_0". The zero in a rule that is off
    // must not be taken for that pick, so the box stays blank.
    EXPECT_EQ(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE)->FaceText(), "");
    // Switching a rule on changes no field: its minutes stay shown, empty, until a mode is picked.
    EXPECT_TRUE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    EXPECT_EQ(Text(CAttRuleMngDlg::IDC_NO_IN_MINUTES), "");
    Press(CAttRuleMngDlg::IDC_NO_OUT_ON);  // off
    Press(CAttRuleMngDlg::IDC_NO_OUT_ON);  // on: the stored "Absence" stays
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    // "1_-1_0" is on, no mode, empty minutes as 0. The other rule was off and on within one edit,
    // with no Save between, so "1_1_15" comes through unchanged.
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"5|5|1_-1_0|1_1_15|0_0|0_0"});

    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    PickItem(page->Combo(CAttRuleMngDlg::IDC_NO_IN_MODE), 0);  // "Late" only when picked
    EXPECT_TRUE(Shown(CAttRuleMngDlg::IDC_NO_IN_MINUTES));
    Type(CAttRuleMngDlg::IDC_NO_IN_MINUTES, "20");
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"5|5|1_0_20|1_1_15|0_0|0_0"});
}

TEST_F(RulesPage, Screenshot)
{
    // One punch rule is "Late" with its minutes shown and the other "Absence" with them hidden, so
    // the picture holds both looks.
    Sql("INSERT INTO tb_SETTING_2 VALUES('00000000000000000000000000000001', 5, 10, '1_0_60', '1_1_60', '1_120', '0_100')");
    page->OnCommand(CAttRuleMngDlg::IDC_REFRESH, plat::BN_CLICKED);
    QCoreApplication::processEvents();
    EXPECT_TRUE(SaveShot(page, "attendance-rules"));
}

}  // namespace
