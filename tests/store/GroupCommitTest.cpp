// Grouped commits of the store: the checkpoint a large group makes due (and its thread let go by the
// close when it called exit()), the checks made beside an open group, and the writes that wait for the
// disk while a group commits.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "StoreFixture.h"
#include "common/FailedLogSyncs.h"
#include "common/Wait.h"
#include "platform/win/Workers.h"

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
            return db.FindRecordItem(r, nullptr, 1, found) == 1 ? int(found) : 2;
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

// Holds every sync of one file (by the end of its path) until released, wherever it is made: in
// SQLite's commit (a default VFS that passes everything else to the one it replaces) or by the
// store after its commit (the store's seam).
class HeldSyncs {
public:
    HeldSyncs()
    {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "held-syncs";
        vfs_.szOsFile = int(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &Open;
        sqlite3_vfs_register(&vfs_, 1);
        CDataBaseOperation::SetLogSyncSeam([this](const std::string& path) {
            Sync(path.c_str());
            return 0;
        });
    }
    ~HeldSyncs()
    {
        CDataBaseOperation::SetLogSyncSeam(nullptr);
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
    }
    void Hold(std::string fileEnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = std::move(fileEnd);
        waiting_ = 0;
    }
    // Waits until a sync of the held file waits.
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(testwait::kBoundMs), [&] { return waiting_ > 0; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    // The next sync of one file calls exit() instead, as a library would: its thread stays in exit()
    // (here: marked so, and blocked for good). WaitHeld tells when it came.
    void Park(std::string fileEnd)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        parked_ = std::move(fileEnd);
        waiting_ = 0;
    }

private:
    struct File {
        sqlite3_file base;
        HeldSyncs* owner;
        std::string* path;
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static bool Ends(std::string_view path, const std::string& end) { return !end.empty() && path.ends_with(end); }
    void Sync(const char* path)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (Ends(path, parked_)) {
            parked_.clear();
            ++waiting_;
            changed_.notify_all();
            lock.unlock();
            plat::ParkedByExit();
            for (;;) ::pause();
        }
        if (!Ends(path, held_)) return;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return held_.empty(); });
    }
    static File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
    static sqlite3_file* R(sqlite3_file* f) { return Of(f)->Real(); }
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags)
    {
        HeldSyncs* self = static_cast<HeldSyncs*>(vfs->pAppData);
        File* file = Of(f);
        file->base.pMethods = nullptr;
        const int rc = self->base_->xOpen(self->base_, name, file->Real(), flags, outFlags);
        if (!file->Real()->pMethods) return rc;
        file->owner = self;
        file->path = new std::string(name ? name : "");
        file->base.pMethods = &kMethods;
        return rc;
    }
    static const sqlite3_io_methods kMethods;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string held_, parked_;
    int waiting_ = 0;
};

const sqlite3_io_methods HeldSyncs::kMethods = {
    3,
    [](sqlite3_file* f) {
        const int rc = R(f)->pMethods->xClose(R(f));
        delete Of(f)->path;
        return rc;
    },
    [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return R(f)->pMethods->xRead(R(f), b, n, o); },
    [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) { return R(f)->pMethods->xWrite(R(f), b, n, o); },
    [](sqlite3_file* f, sqlite3_int64 size) { return R(f)->pMethods->xTruncate(R(f), size); },
    [](sqlite3_file* f, int flags) {
        Of(f)->owner->Sync(Of(f)->path->c_str());
        return R(f)->pMethods->xSync(R(f), flags);
    },
    [](sqlite3_file* f, sqlite3_int64* size) { return R(f)->pMethods->xFileSize(R(f), size); },
    [](sqlite3_file* f, int lock) { return R(f)->pMethods->xLock(R(f), lock); },
    [](sqlite3_file* f, int lock) { return R(f)->pMethods->xUnlock(R(f), lock); },
    [](sqlite3_file* f, int* out) { return R(f)->pMethods->xCheckReservedLock(R(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return R(f)->pMethods->xFileControl(R(f), op, arg); },
    [](sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); },
    [](sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return R(f)->pMethods->xShmMap(R(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) { return R(f)->pMethods->xShmLock(R(f), offset, n, flags); },
    [](sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); },
    [](sqlite3_file* f, int deleteFlag) { return R(f)->pMethods->xShmUnmap(R(f), deleteFlag); },
    [](sqlite3_file* f, sqlite3_int64 o, int n, void** out) { return R(f)->pMethods->xFetch(R(f), o, n, out); },
    [](sqlite3_file* f, sqlite3_int64 o, void* p) { return R(f)->pMethods->xUnfetch(R(f), o, p); },
};

// The store opened on files whose syncs the test can hold.
class HeldSync : public GroupCommit {
protected:
    void SetUp() override
    {
        syncs = std::make_unique<HeldSyncs>();
        GroupCommit::SetUp();
    }
    void TearDown() override
    {
        syncs->Release();
        GroupCommit::TearDown();
        syncs.reset();
    }
    std::unique_ptr<HeldSyncs> syncs;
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

// A checkpoint whose thread called exit() inside SQLite (in its sync of the file) never ends: the
// close lets that thread go, and every row is there at the next open.
TEST_F(HeldSync, ACheckpointThatCalledExitIsLetGoByTheClose)
{
    syncs->Park(CDataBaseOperation::FileName(CDataBaseOperation::TB_RECORDITEM));
    ASSERT_EQ(StoreGroup(40000), 1);
    ASSERT_TRUE(syncs->WaitHeld());
    db.CloseDataBase();
    EXPECT_EQ(db.CheckpointsRun(), 0);
    ASSERT_EQ(db.OpenDataBase(), 1);
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"), "40000");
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
                seenInside = db.FindRecordItem(pending, nullptr, 1, found) == 1 ? int(found) : 2;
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

TEST_F(HeldSync, AWriteWaitingForTheDiskKeepsNoPassGroupWaitingAndReturnsOnlyOnceSynced)
{
    // The writes of a person's save, each held in the sync of its commit.
    struct Case {
        const char* what;
        CDataBaseOperation::Table table;
        std::function<int()> write;
        const char* stored;  // the query that counts what it wrote
    };
    _stPersonItem person{};
    std::strcpy(person.szName, "Held");
    person.dwCustomizeID = 77;
    _stPersonExtraItem extra{};
    _stLogItem line{};
    line.dwLogType = 50;
    std::strcpy(line.szInfo, "held line");
    _stPersonItem edited = person;
    std::strcpy(edited.szName, "Edited");
    const Case cases[] = {
        {"a person's insert", CDataBaseOperation::TB_PERSONITEM,
         [&] { return db.InsertPersonItem("1_0", "", person, extra); },
         "SELECT COUNT(*) FROM PersonItemTable WHERE dwCustomizeID = 77"},
        {"a person's edit", CDataBaseOperation::TB_PERSONITEM, [&] { return db.UpdatePersonItem("1_0", "", edited, extra); },
         "SELECT COUNT(*) FROM PersonItemTable WHERE szName = 'Edited'"},
        {"a log line", CDataBaseOperation::TB_LOGITEM, [&] { return db.InsertLogItem(line, 0, 0); },
         "SELECT COUNT(*) FROM LogItemTable WHERE szInfo = 'held line'"},
    };
    int groups = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        syncs->Hold(std::string(CDataBaseOperation::FileName(c.table)) + "-wal");
        std::future<int> write = std::async(std::launch::async, c.write);
        ASSERT_TRUE(syncs->WaitHeld());
        // A pass's group commit meanwhile: stored, synced and answered while the write still waits.
        std::future<int> group = std::async(std::launch::async, [this] { return StoreGroup(1); });
        const bool groupAnswered = AnsweredSoon(group);
        const bool writeAnswered = write.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        syncs->Release();
        EXPECT_TRUE(groupAnswered);
        EXPECT_FALSE(writeAnswered);
        EXPECT_EQ(write.get(), 1);
        EXPECT_EQ(group.get(), 1);
        EXPECT_EQ(RawValue(c.table, c.stored), "1");
        ++groups;
        EXPECT_EQ(RawValue(CDataBaseOperation::TB_RECORDITEM, "SELECT COUNT(*) FROM RecordItemTable"),
                  std::to_string(groups));
    }
}

// A commit whose log the disk does not confirm (the sync after it fails) is in the file: every
// writer that made it answers it as made, and the failed sync is logged, naming the file.
TEST_F(GroupCommit, ACommitWhoseSyncFailsIsAnsweredAsWrittenAndTheFailureIsLogged)
{
    _stPersonItem person{};
    std::strcpy(person.szName, "Unconfirmed");
    _stPersonExtraItem extra{};
    _stPersonItem edited = person;
    std::strcpy(edited.szName, "Edited");
    _stLogItem line{};
    line.dwLogType = 50;
    std::strcpy(line.szInfo, "unconfirmed line");
    std::vector<CDataBaseOperation::PersonInsert> imported(2);
    std::strcpy(imported[0].person.szName, "Imported");
    imported[1].person = imported[0].person;
    struct Case {
        const char* what;
        CDataBaseOperation::Table table;
        std::function<int()> write;
        const char* stored;  // what it wrote, counted
        const char* count;
    } cases[] = {
        {"a new person's insert", CDataBaseOperation::TB_PERSONITEM,
         [&] { return db.InsertPersonItem("1_0", "", person, extra) == 1 && person.dwCustomizeID == 1 ? 1 : 2; },
         "SELECT COUNT(*) FROM PersonItemTable WHERE dwCustomizeID = 1 AND szName = 'Unconfirmed'", "1"},
        {"a person's edit", CDataBaseOperation::TB_PERSONITEM,
         [&] {
             edited.dwCustomizeID = 1;
             return db.UpdatePersonItem("1_0", "", edited, extra);
         },
         "SELECT COUNT(*) FROM PersonItemTable WHERE szName = 'Edited'", "1"},
        {"a log line", CDataBaseOperation::TB_LOGITEM, [&] { return db.InsertLogItem(line, 0, 0); },
         "SELECT COUNT(*) FROM LogItemTable WHERE szInfo = 'unconfirmed line'", "1"},
        {"a group of passes", CDataBaseOperation::TB_RECORDITEM, [&] { return StoreGroup(3); },
         "SELECT COUNT(*) FROM RecordItemTable", "3"},
        {"an import's group of persons", CDataBaseOperation::TB_PERSONITEM,
         [&] {
             std::vector<int> results;
             return db.InsertPersonItems(imported, results) == 1 && results == std::vector<int>{1, 1} ? 1 : 2;
         },
         "SELECT COUNT(*) FROM PersonItemTable WHERE szName = 'Imported'", "2"},
    };
    {
        const FailedLogSyncs failing;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            testing::internal::CaptureStderr();
            const int answer = c.write();
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(RawValue(c.table, c.stored), c.count);
            EXPECT_NE(log.find(std::string("database ") + CDataBaseOperation::FileName(c.table) +
                               ": committed, but the disk did not confirm it"),
                      std::string::npos)
                << log;
        }
    }
    // The resend check finds the passes of the group.
    EXPECT_EQ(Stored(Record(0)), 1);
}

// A terminal's watermark only says where the next pull of its records starts: one lost to a power
// cut makes that pull start earlier, and what it pulls again is found stored. Its commit waits for
// no disk, so a pass that stores nothing else (a stranger's) is answered at once.
TEST_F(HeldSync, AWatermarkIsCommittedWithoutWaitingForTheDisk)
{
    std::vector<_stDeviceInfo> terminals(1);
    terminals[0].dwDeviceID = 1001;
    ASSERT_EQ(db.LoadSynchronousTimes(terminals), 1);
    syncs->Hold(std::string(CDataBaseOperation::FileName(CDataBaseOperation::TB_SYNCHRONOUS)) + "-wal");
    _stDateTime time{};
    time.wYear = 2024;
    time.byMonth = 3;
    time.byDay = 10;
    time.byHour = 8;
    std::future<int> group = std::async(std::launch::async, [&] {
        std::vector<int> results;
        std::string error;
        const std::vector<CDataBaseOperation::GroupStep> steps = {
            [&] { return db.UpdateSynchronousBeginTime(time, 1001); }};
        return int(db.RunGrouped(CDataBaseOperation::TB_SYNCHRONOUS, steps, results, error) == 1 && results[0] == 1);
    });
    const bool answered = AnsweredSoon(group);
    syncs->Release();
    EXPECT_TRUE(answered);
    EXPECT_EQ(group.get(), 1);
    EXPECT_EQ(RawValue(CDataBaseOperation::TB_SYNCHRONOUS, "SELECT szBeginTime FROM SynchronousTable"),
              "2024-03-10 08:00:00");
}

}  // namespace
