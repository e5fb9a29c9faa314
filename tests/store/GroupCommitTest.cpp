// Grouped commits of the store: the checkpoint a large group makes due, and the checks made beside
// an open group.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "common/Wait.h"

namespace {

class GroupCommit : public StoreFixture {
protected:
    // One grouped transaction of `rows` pass records; 1 when it committed.
    int StoreGroup(int rows)
    {
        std::vector<_stRecordItem> records(rows);
        std::vector<CDataBaseOperation::GroupStep> steps;
        for (int i = 0; i < rows; ++i) {
            _stRecordItem& r = records[i];
            r = Record(next_++);
            steps.push_back([this, &r] { return db.InsertRecordItem("1_0", "", r, 1, 1); });
        }
        std::vector<int> results;
        std::string error;
        return db.RunGrouped(CDataBaseOperation::TB_RECORDITEM, steps, results, error);
    }
    // Pass record n of terminal 1: person n % 500 + 1, at second n of the day.
    static _stRecordItem Record(int n)
    {
        _stRecordItem r{};
        std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %d", n);
        r.stPersonItem.dwCustomizeID = static_cast<uint32_t>(n % 500 + 1);
        r.stCreateTime.wYear = 2024;
        r.stCreateTime.byMonth = 3;
        r.stCreateTime.byDay = 10;
        r.stCreateTime.byHour = static_cast<uint8_t>(n / 3600 % 24);
        r.stCreateTime.byMinute = static_cast<uint8_t>(n / 60 % 60);
        r.stCreateTime.bySecond = static_cast<uint8_t>(n % 60);
        return r;
    }
    // Whether the record is stored (1 / 0; 2 when the check fails), asked on a thread of its own.
    std::future<int> AskStored(const _stRecordItem& r)
    {
        return std::async(std::launch::async, [this, r] {
            bool found = false;
            return db.FindRecordItem(r, 1, found) == 1 ? int(found) : 2;
        });
    }
    int Stored(const _stRecordItem& r) { return AskStored(r).get(); }
    static bool AnsweredSoon(const std::future<int>& answer)
    {
        return answer.wait_for(std::chrono::milliseconds(testwait::kBoundMs)) == std::future_status::ready;
    }
    std::string Log() const
    {
        return CDataBaseOperation::DataFolder() + "/" + CDataBaseOperation::FileName(CDataBaseOperation::TB_RECORDITEM) +
               "-wal";
    }
    int next_ = 0;
};

TEST_F(GroupCommit, ALogFilledByAGroupIsCheckpointedOffTheCommitAndKeepsEveryRow)
{
    // Small groups leave the log alone.
    ASSERT_EQ(StoreGroup(10), 1);
    EXPECT_EQ(db.CheckpointsRun(), 0);

    // A group that fills the log past the threshold: the commit returns, the checkpoint follows.
    ASSERT_EQ(StoreGroup(40000), 1);
    WaitFor([&] { return db.CheckpointsRun() != 0; });
    ASSERT_EQ(db.CheckpointsRun(), 1);

    // Checkpointed: the next commit writes the log from its start again instead of growing it.
    const auto logSize = std::filesystem::file_size(Log());
    ASSERT_EQ(StoreGroup(10), 1);
    EXPECT_EQ(std::filesystem::file_size(Log()), logSize);

    // Closed while its thread may still be about, and open again: every row is there.
    ASSERT_EQ(StoreGroup(40000), 1);
    db.CloseDataBase();
    ASSERT_EQ(db.OpenDataBase(), 1);
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"), "80020");
}

TEST_F(GroupCommit, ChecksBesideAnOpenGroupSeeTheLastCommitWithoutWaitingAndTheGroupSeesItsOwnRows)
{
    ASSERT_EQ(StoreGroup(1), 1);
    const _stRecordItem committed = Record(0), pending = Record(1);
    ASSERT_EQ(Stored(committed), 1);
    bool live = true;
    ASSERT_EQ(db.FindLivePerson(1, live), 1);  // each check opens its connection on its first call

    // A group held open after its insert: its own check finds the row it has not committed yet.
    std::promise<void> inside, release;
    int seenInside = -1;
    std::thread group([&] {
        std::vector<int> results;
        std::string error;
        std::vector<CDataBaseOperation::GroupStep> steps{
            [&] { return db.InsertRecordItem("1_0", "", pending, 1, 1); },
            [&] {
                bool found = false;
                seenInside = db.FindRecordItem(pending, 1, found) == 1 ? int(found) : 2;
                inside.set_value();
                release.get_future().wait();
                return 1;
            }};
        db.RunGrouped(CDataBaseOperation::TB_RECORDITEM, steps, results, error);
    });
    inside.get_future().wait();
    // Other threads are answered meanwhile, from the last commit.
    std::future<int> committedSeen = AskStored(committed), pendingSeen = AskStored(pending);
    live = true;
    std::future<int> person = std::async(std::launch::async, [&] { return db.FindLivePerson(1, live); });
    const bool answered = AnsweredSoon(committedSeen) && AnsweredSoon(pendingSeen) && AnsweredSoon(person);
    release.set_value();
    group.join();
    EXPECT_EQ(seenInside, 1);
    EXPECT_TRUE(answered);
    EXPECT_EQ(committedSeen.get(), 1);
    EXPECT_EQ(pendingSeen.get(), 0);
    EXPECT_EQ(person.get(), 1);
    EXPECT_FALSE(live);
    EXPECT_EQ(Stored(pending), 1);

    // Closed, the checks fail; open again, they read the files anew.
    db.CloseDataBase();
    EXPECT_EQ(Stored(committed), 2);
    ASSERT_EQ(db.OpenDataBase(), 1);
    EXPECT_EQ(Stored(pending), 1);
}

}  // namespace
