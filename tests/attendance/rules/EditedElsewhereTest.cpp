// The time-period and schedule pages' editors over a record another writer changes or deletes while
// the editor is open: OK writes nothing over the change, says so and opens the editor again on the
// record as stored; a record deleted meanwhile is told as such and nothing is written.
#include "RulePagesFixture.h"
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
