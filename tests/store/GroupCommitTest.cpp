// Grouped commits of the store: the checkpoint a large group makes due.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "StoreFixture.h"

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
            r = _stRecordItem{};
            std::snprintf(r.stPersonItem.szName, sizeof r.stPersonItem.szName, "Person %d", next_);
            r.stPersonItem.dwCustomizeID = static_cast<uint32_t>(next_ % 500 + 1);
            r.stCreateTime.wYear = 2024;
            r.stCreateTime.byMonth = 3;
            r.stCreateTime.byDay = 10;
            r.stCreateTime.byHour = static_cast<uint8_t>(next_ / 3600 % 24);
            r.stCreateTime.byMinute = static_cast<uint8_t>(next_ / 60 % 60);
            r.stCreateTime.bySecond = static_cast<uint8_t>(next_ % 60);
            ++next_;
            steps.push_back([this, &r] { return db.InsertRecordItem("1_0", "", r, 1, 1); });
        }
        std::vector<int> results;
        std::string error;
        return db.RunGrouped(CDataBaseOperation::TB_RECORDITEM, steps, results, error);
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (db.CheckpointsRun() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

}  // namespace
