// The time-period and schedule pages' editors over a record another writer changes or deletes while
// the editor is open: OK writes nothing over the change, says so and opens the editor again on the
// record as stored; a record deleted meanwhile is told as such and nothing is written. The same for
// the attendance rules page's Save over rules changed while it shows them: told, nothing written, the
// rules shown as stored with the operator's edit kept, which the next Save writes beside the change.
#include "RulePagesFixture.h"
#include "attendance/AttRuleMngDlg.h"
#include "attendance/AttAddSchedulingDlg.h"
#include "attendance/AttSchedulingMnfDlg.h"
#include "attendance/AttSchedulingPeriodDlg.h"
#include "attendance/SetupSchedulPeriod.h"

namespace {
class EditedElsewhere : public RulePagesTest {
protected:
    void OtherWriter(const std::string& sql)
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("Data/data/vxattendance.db").c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, testwait::kBoundMs);
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(other);
    }
    // The editor of type Editor: the i-th time it opens, its name field is recorded, then answer(i, editor).
    template <class Editor>
    void Answer(std::function<void(int, Editor&)> answer)
    {
        OnPopup<Editor>([this, answer](Editor& e) {
            names.push_back(e.Text(Editor::IDC_NAME));
            answer(static_cast<int>(names.size()) - 1, e);
            e.OnCommand(e.Spec().okId, plat::BN_CLICKED);
            return plat::IDCANCEL;
        });
    }
    std::vector<std::string> names;  // the name each editor opened on
};
}  // namespace

TEST_F(EditedElsewhere, APeriodChangedWhileItsEditorIsOpenIsNotOverwritten)
{
    const _stAttSchClass p = AddPeriod("Morning", "08:00:00", "12:00:00");
    auto* page = OpenPage<CAttSchedulingPeriodDlg>();
    Answer<CSetupSchedulPeriod>([&](int i, CSetupSchedulPeriod& e) {
        if (i == 0) OtherWriter("UPDATE tb_SCHCLASS SET SCHNAME = 'Early', WORKMINS = 200 WHERE UID = '" + p.UID + "'");
        else e.SetText(CSetupSchedulPeriod::IDC_NAME, "Early shift");
    });
    page->Edit(0);
    EXPECT_EQ(names, (std::vector<std::string>{"Morning", "Early"})) << "opened again on the period as stored";
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was changed elsewhere"});
    EXPECT_EQ(Column("SELECT SCHNAME || ' ' || WORKMINS FROM tb_SCHCLASS"), std::vector<std::string>{"Early shift 200"});
    EXPECT_EQ(ColumnTexts(page->List(), 1), std::vector<std::string>{"Early shift"});

    // Deleted while the editor is open: told, nothing written, the row gone.
    names.clear();
    Answer<CSetupSchedulPeriod>([&](int, CSetupSchedulPeriod&) { OtherWriter("DELETE FROM tb_SCHCLASS"); });
    page->Edit(0);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was deleted elsewhere"});
    EXPECT_TRUE(Column("SELECT UID FROM tb_SCHCLASS").empty());
    EXPECT_EQ(page->List()->GetItemCount(), 0);
}

TEST_F(EditedElsewhere, AScheduleChangedWhileItsEditorIsOpenIsNotOverwritten)
{
    _stAttNumRun run{"", "Office", "2024-01-01", "2024-12-31", 1, 1};
    ASSERT_EQ(Schedules()->AddSchedule(run), 0);
    auto* page = OpenPage<CAttSchedulingMnfDlg>();
    Answer<CAttAddSchedulingDlg>([&](int i, CAttAddSchedulingDlg&) {
        if (i == 0) OtherWriter("UPDATE tb_NUM_RUN SET NAME = 'Office B', CYLE = 2 WHERE UID = '" + run.UID + "'");
    });
    page->Edit(0);
    EXPECT_EQ(names, (std::vector<std::string>{"Office", "Office B"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was changed elsewhere"});
    EXPECT_EQ(Column("SELECT NAME || ' ' || CYLE FROM tb_NUM_RUN"), std::vector<std::string>{"Office B 2"});

    // An honest edit: nobody else wrote, the edit is stored at once.
    names.clear();
    Answer<CAttAddSchedulingDlg>([&](int, CAttAddSchedulingDlg& e) { e.SetText(CAttAddSchedulingDlg::IDC_NAME, "Office C"); });
    page->Edit(0);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(Column("SELECT NAME || ' ' || CYLE FROM tb_NUM_RUN"), std::vector<std::string>{"Office C 2"});
}

TEST_F(EditedElsewhere, RulesChangedWhileThePageShowsThemAreNotOverwritten)
{
    Sql("INSERT INTO tb_SETTING_2 VALUES('00000000000000000000000000000001', 5, 10, '1_0_60', '1_1_60', '1_120', '0_100')");
    auto* page = OpenPage<CAttRuleMngDlg>();
    auto type = [page](int id, const char* text) {
        page->Edit(id)->clear();
        QTest::keyClicks(page->Edit(id), text);
    };
    auto shown = [page](int id) { return page->Edit(id)->text().toStdString(); };
    page->OnCommand(CAttRuleMngDlg::IDC_EDIT, plat::BN_CLICKED);
    type(CAttRuleMngDlg::IDC_LATE, "7");
    OtherWriter("UPDATE tb_SETTING_2 SET signout_advance_how_minute_record_early = 15, "
                "once_early_greater_than_how_minute_record_absent = '1_90'");
    plat::SetModalResponder([&](QWidget* w) {  // the page with the box that tells it is shot
        SaveShotWith(page, w, "attendance-rules-changed-elsewhere");
        return RulePagesTest::Answer(w);
    });
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    plat::SetModalResponder([this](QWidget* w) { return RulePagesTest::Answer(w); });
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The record was changed elsewhere"});
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"5|15|1_0_60|1_1_60|1_120|1_90"}) << "nothing written over the change";
    EXPECT_EQ(shown(CAttRuleMngDlg::IDC_EARLY), "15") << "the page shows the rules as stored";
    EXPECT_EQ(shown(CAttRuleMngDlg::IDC_ONCE_EARLY), "90");
    EXPECT_EQ(shown(CAttRuleMngDlg::IDC_LATE), "7") << "with the operator's edit";
    EXPECT_TRUE(page->Editing()) << "open for the operator's change again";

    // An honest Save: nobody else wrote since the page showed the stored rules.
    page->OnCommand(CAttRuleMngDlg::IDC_SAVE, plat::BN_CLICKED);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Saved successfully"});
    EXPECT_EQ(StoredRules(), std::vector<std::string>{"7|15|1_0_60|1_1_60|1_120|1_90"});
    EXPECT_FALSE(page->Editing());
}
