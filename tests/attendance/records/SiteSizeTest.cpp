// The leave, overtime and replenishment pages at a site's size: a search of everybody's thousands of
// records shows them all in the order of a full read and costs the page a window of them; the jobs
// for everybody (batch adds, the leave batch delete) run on the page's worker, report their
// progress, and a Stop ends them between two whole groups.
#include <QThread>

#include <atomic>

#include "RecordsFixture.h"
#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/AttOvertimeDlg.h"
#include "attendance/AttSupplementNew.h"
#include "attendance/kit/AttRecordEditor.h"
#include "attendance/kit/PersonPicker.h"
#include "ui/widgets/ColorEdit.h"

namespace {

constexpr int kUsers = 1500;
constexpr int kRowsInView = 16;  // the grid's rows at the page's size, and a part-shown one, at most
constexpr int kWindow = ui::RowWindow<int>::kBlocks * ui::RowWindow<int>::kBlockRows;

class SiteSize : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        AddManyUsers("2", 10000, kUsers);
        ASSERT_EQ(Cache()->Load(), 0);  // as a start finds the site: every user loaded
    }
    static constexpr int Everybody() { return 4 + kUsers; }

    // The page's search of everybody: its rows (the records' keys through RowAt, every row read as
    // the list reads it) against a full read, then the list shown half-way and at its end.
    template <class Page, class Row, class Key>
    void SearchEverybody(Page& page, const std::vector<Key>& expected, Key (*key)(const Row&), int column2Last)
    {
        Press(page, 1013);
        ASSERT_EQ(page.RowCount(), static_cast<int>(expected.size()));
        std::vector<Key> shown;
        for (int r = 0; r < page.RowCount(); ++r) {
            Row row;
            ASSERT_TRUE(page.RowAt(r, row)) << r;
            shown.push_back(key(row));
        }
        EXPECT_TRUE(shown == expected) << "every row, in the order of a full read";
        QScrollBar* bar = page.List()->verticalScrollBar();
        for (int to : {bar->maximum() / 2, bar->maximum()}) {  // the operator drags the thumb, then to the end
            bar->setValue(to);
            page.List()->viewport()->grab();
        }
        EXPECT_EQ(page.List()->GetItemText(page.RowCount() - 1, 1).toStdString(), std::to_string(expected.size()));
        EXPECT_EQ(page.List()->GetItemText(page.RowCount() - 1, 2).toStdString(), std::to_string(column2Last));
        EXPECT_LE(page.List()->HeldRows(), kRowsInView) << "the grid holds the rows in view";
        EXPECT_LE(page.HeldRows(), kWindow) << "the page a window of the rows";
    }

    // A job for everybody (start presses its button and answers its pop-ups), held after its first
    // group: it runs on another thread and its line shows the progress; a Stop then ends it with
    // that group written whole, and the list is what the job leaves it (shownAfter rows).
    template <class Page>
    void StopAfterTheFirstGroup(Page& page, const std::function<void()>& start, const std::string& progress,
                                const std::string& stopped, const std::function<int()>& written, int shownAfter,
                                const char* shot = nullptr)
    {
        std::atomic<int> groups{0};
        std::atomic<bool> release{false};
        QThread* worker = nullptr;
        page.SetGroupHook([&](int) {
            worker = QThread::currentThread();
            if (++groups == 1) WaitFor([&] { return release.load(); });
        });
        start();
        TakeMessages();  // a question before the job
        ASSERT_TRUE(PumpUntil([&] { return groups.load() == 1 && page.BatchLine()->text().toStdString() == progress; }))
            << page.BatchLine()->text().toStdString();
        EXPECT_NE(worker, QThread::currentThread()) << "on the page's worker";
        EXPECT_TRUE(page.BatchRunning());
        EXPECT_TRUE(page.Button(att::AttRecordPageBase::kStopId)->isVisible());
        if (shot) SaveShot(&page, shot);
        page.OnCommand(att::AttRecordPageBase::kStopId, 0);
        release = true;
        Settle(page);
        EXPECT_EQ(groups.load(), 1) << "no group after the Stop";
        EXPECT_EQ(written(), att::AttRecordPageBase::kGroupTargets) << "the first group, whole";
        EXPECT_EQ(page.BatchLine()->text().toStdString(), stopped);
        EXPECT_FALSE(page.Button(att::AttRecordPageBase::kStopId)->isVisible());
        EXPECT_TRUE(TakeMessages().empty()) << "a Stop is told by the line only";
        EXPECT_EQ(page.RowCount(), shownAfter) << "the list as the job leaves it";
        page.SetGroupHook({});
    }
    // Batch add for everybody checked.
    template <class Page>
    std::function<void()> BatchAddEverybody(Page& page, int id)
    {
        return [this, &page, id] {
            onModal = [](QWidget* w) {
                if (auto* e = dynamic_cast<att::AttRecordEditor*>(w); e && e->Picker()) {
                    e->Picker()->ToggleAll();
                    e->OnCommand(plat::IDOK, 0);
                }
                return plat::IDCANCEL;
            };
            page.OnCommand(id, 0);
            onModal = {};
        };
    }
    static std::string N(int n) { return std::to_string(n); }
};

// Everybody's leave (two each), overtime and replenishments in the range.
TEST_F(SiteSize, ASearchOfEverybodysLeaveCostsThePageAWindow)
{
    Exec("INSERT INTO tb_USER_SPEDAY SELECT printf('L%d%d', u.rowid, k), u.UID, printf('2024-05-%02d 09:00:00', 1 + (u.rowid * 7 + k) % 30), "
         "printf('2024-05-%02d 18:00:00', 1 + (u.rowid * 7 + k) % 30), '2', 'r' FROM tb_USERINFO u, (SELECT 0 AS k UNION ALL SELECT 1)");
    std::vector<std::string> expected;
    ASSERT_EQ(Db()->QueryEverySpedays("2024-05-01", "2024-05-31", [&](const _stAttUserSpeday& r) { expected.push_back(r.UID); }), 0);
    ASSERT_EQ(expected.size(), 2u * Everybody());
    auto page = ShowPage<CAttAskForLeaveDlg>();
    SearchEverybody<CAttAskForLeaveDlg, AttLeaveRow, std::string>(
        *page, expected, [](const AttLeaveRow& r) { return r.record.UID; }, 12);  // Sales after Plant: 12 last
}

TEST_F(SiteSize, ASearchOfEverybodysOvertimeCostsThePageAWindow)
{
    Exec("INSERT INTO tb_USER_OVERTIME (UID, USERUID, STARTTIME, ENDTIME, WORKMINS) SELECT printf('O%05d', (rowid * 7919) % 10007), UID, "
         "'2024-05-08 18:00:00', '2024-05-08 20:00:00', 120 FROM tb_USERINFO");
    std::vector<std::string> expected;
    ASSERT_EQ(Db()->QueryEveryOvertimes("2024-05-01", "2024-05-31", [&](const _stAttUserOvertime& r) { expected.push_back(r.UID); }), 0);
    ASSERT_EQ(expected.size(), static_cast<size_t>(Everybody()));
    auto page = ShowPage<CAttOvertimeDlg>();
    SearchEverybody<CAttOvertimeDlg, AttOvertimeRow, std::string>(
        *page, expected, [](const AttOvertimeRow& r) { return r.record.UID; }, 12);
}

TEST_F(SiteSize, ASearchOfEverybodysReplenishmentsCostsThePageAWindow)
{
    Exec("INSERT INTO tb_acc_monitor_log (USERID, TIME) SELECT u.USERID, printf('2024-05-%02d 08:%02d:00', 1 + u.rowid % 30, u.rowid % 60) "
         "FROM tb_USERINFO u, (SELECT 0 UNION ALL SELECT 1)");
    Exec("INSERT INTO tb_CHECKEXACT SELECT id, '2024-05-31 10:00:00', 'forgot', 1 FROM tb_acc_monitor_log");
    std::vector<int> expected;
    ASSERT_EQ(Db()->QueryEveryCheckExact("2024-05-01 00:00:00", "2024-05-31 23:59:59",
                                         [&](const _stAttCheckExactView& r) { expected.push_back(r.acc_log_id); }),
              0);
    ASSERT_EQ(expected.size(), 2u * Everybody());
    auto page = ShowPage<CAttSupplementNew>();
    SearchEverybody<CAttSupplementNew, _stAttCheckExactView, int>(
        *page, expected, [](const _stAttCheckExactView& r) { return r.acc_log_id; }, 9);  // by number text: 9 last
}

TEST_F(SiteSize, TheBatchLeaveForEverybodyStopsBetweenWholeGroups)
{
    auto page = ShowPage<CAttAskForLeaveDlg>();
    StopAfterTheFirstGroup(*page, BatchAddEverybody(*page, 1017), "Adding: 256 of " + N(Everybody()), "Stopped: 256 of " + N(Everybody()) + " added",
                           [this] { return Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"); }, 0, "attendance-leave-batch-running");
}

TEST_F(SiteSize, TheBatchOvertimeForEverybodyStopsBetweenWholeGroups)
{
    auto page = ShowPage<CAttOvertimeDlg>();
    StopAfterTheFirstGroup(*page, BatchAddEverybody(*page, 1015), "Adding: 256 of " + N(Everybody()), "Stopped: 256 of " + N(Everybody()) + " added",
                           [this] { return Count("SELECT COUNT(*) FROM tb_USER_OVERTIME"); }, 0);
}

TEST_F(SiteSize, TheBatchReplenishmentForEverybodyStopsBetweenWholeGroups)
{
    auto page = ShowPage<CAttSupplementNew>();
    StopAfterTheFirstGroup(*page, BatchAddEverybody(*page, 1016), "Adding: 256 of " + N(Everybody()), "Stopped: 256 of " + N(Everybody()) + " added",
                           [this] { return Count("SELECT COUNT(*) FROM tb_CHECKEXACT c JOIN tb_acc_monitor_log l ON l.id = c.acc_log_id"); },
                           0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tb_acc_monitor_log"), 256) << "no punch without its replenishment";
}

// A person deleted by another writer while a batch for everybody runs (after its first group) is
// skipped alone on every page: every other person's record is stored, the line counts her and says
// why, and the message says only that.
TEST_F(SiteSize, APersonDeletedElsewhereDuringABatchForEverybodyIsSkippedAndTold)
{
    const _stAttUser gone = User("11000");  // Plant's, in a later group
    const std::string back = "INSERT INTO tb_USERINFO VALUES('" + gone.UID + "', '11000', 'Person 11000', '2', 0, 'P')";
    const auto batch = [&](auto page, int button, const std::string& stored) {
        page->SetGroupHook([&](int done) {
            if (done == att::AttRecordPageBase::kGroupTargets) OtherWrites("DELETE FROM tb_USERINFO WHERE UID = '" + gone.UID + "'");
        });
        BatchAddEverybody(*page, button)();
        Settle(*page);
        EXPECT_EQ(page->BatchLine()->text().toStdString(),
                  "Added " + N(Everybody() - 1) + " of " + N(Everybody()) + "; 1 person was deleted elsewhere");
        EXPECT_EQ(Count(stored), Everybody() - 1) << "every other person";
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The person was deleted elsewhere"});
        page->SetGroupHook({});
        Exec(back.c_str());
    };
    batch(ShowPage<CAttAskForLeaveDlg>(), 1017, "SELECT COUNT(DISTINCT USERUID) FROM tb_USER_SPEDAY");
    batch(ShowPage<CAttOvertimeDlg>(), 1015, "SELECT COUNT(DISTINCT USERUID) FROM tb_USER_OVERTIME");
    batch(ShowPage<CAttSupplementNew>(), 1016, "SELECT COUNT(DISTINCT USERID) FROM tb_acc_monitor_log");
}

TEST_F(SiteSize, TheBatchDeleteOfEverybodysLeaveStopsBetweenWholeGroups)
{
    Exec("INSERT INTO tb_USER_SPEDAY SELECT printf('L%d', rowid), UID, '2024-05-06 09:00:00', '2024-05-06 18:00:00', '2', 'r' FROM tb_USERINFO");
    auto page = ShowPage<CAttAskForLeaveDlg>();
    Press(*page, 1013);  // Search: everybody's rows, emptied once the first group went
    ASSERT_EQ(page->RowCount(), Everybody());
    StopAfterTheFirstGroup(*page, [&] { page->OnCommand(CAttAskForLeaveDlg::IDC_BATCH_DELETE, 0); },
                           "Deleting: 256 of " + N(Everybody()), "Stopped: 256 of " + N(Everybody()) + " deleted",
                           [this] { return Everybody() - Count("SELECT COUNT(*) FROM tb_USER_SPEDAY"); }, 0);
}

}  // namespace
