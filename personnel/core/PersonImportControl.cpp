#include "personnel/core/PersonImportControl.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "device/OrvantisMngPlateformControl.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/ImportSources.h"
#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "platform/win/ProgramFolder.h"
#include "store/Redundance.h"

using personnel::ImportedPerson;
using personnel::ImportVerdict;

namespace {

CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }

// Tells the refusals counted and not told yet when a source's reading ends, however it ends.
struct RefusalsTold {
    personnel::RefusalLog& log;
    ~RefusalsTold()
    {
        try {
            log.Flush();
        } catch (...) {  // memory: the lines of the rows counted are lost, the import's outcome is not
        }
    }
};

_stDeviceProgress ProgressOf(const _stDeviceInfo& d, int listIndex)
{
    _stDeviceProgress row{};
    CopyToField(row.szDeviceName, sizeof row.szDeviceName, FieldText(d.szDeviceName, sizeof d.szDeviceName));
    CopyToField(row.szIP, sizeof row.szIP, FieldText(d.szIPAddr, sizeof d.szIPAddr));
    row.dwOwn1 = static_cast<uint32_t>(d.dwDeviceID);
    row.dwOwn2 = static_cast<uint32_t>(listIndex);
    return row;
}

}  // namespace

// A person accepted for the store whose group is not committed yet.
struct CPersonImportControl::PendingPerson {
    ImportedPerson p;
    bool workbook = false;
    bool appended = false;  // its picture (and terminal list) went to the blob store
    char picRef[blob::kRefSize] = {};
    char devRef[blob::kRefSize] = {};
};
using PendingPerson = CPersonImportControl::PendingPerson;

namespace {

// Syncs the blob files the pictures and terminal lists of the rows went to, each file once.
bool SyncGroup(const std::vector<PendingPerson*>& rows)
{
    std::set<std::pair<int, uint32_t>> files;
    auto fileOf = [&files](int kind, const char* ref) {
        uint32_t file = 0, offset = 0;
        if (blob::ParseRef(ref, file, offset)) files.insert({kind, file});
    };
    for (const PendingPerson* r : rows) {
        if (!r->appended) continue;
        fileOf(blob::kPersonPicture, r->picRef);
        if (r->devRef[0]) fileOf(blob::kDevIDList, r->devRef);
    }
    bool synced = true;
    for (const auto& [kind, file] : files) synced = synced && blob::Sync(kind, file) == blob::kDone;
    return synced;
}

// Inserts a group's rows in one transaction once SyncGroup synced their blob files (synced);
// results[i] is row i's answer (1 stored). A group whose transaction fails as a whole (or whose files
// could not be synced) is stored again row by row, so that a row that ends a transaction (a full disk,
// a trigger's rollback) costs no other row. The row of a person who becomes an attendance user carries
// the group's intent (her user follows her row).
std::vector<int> InsertGroup(const std::vector<PendingPerson*>& rows, bool synced, const CDataBaseOperation::Intent& intent)
{
    std::vector<int> results(rows.size(), 2);
    std::vector<CDataBaseOperation::PersonInsert> inserts;
    std::vector<size_t> at;
    for (size_t i = 0; i < rows.size(); ++i) {
        const PendingPerson& r = *rows[i];
        if (!r.appended) continue;
        CDataBaseOperation::PersonInsert insert{r.picRef, r.devRef, r.p.person, r.p.extra,
                                                r.workbook && r.p.hasDepartment ? &intent : nullptr};
        CRedundance::PersonToUTF8(insert.person, insert.extra);
        inserts.push_back(std::move(insert));
        at.push_back(i);
    }
    if (inserts.empty()) return results;
    if (!synced) plat::Log("person import: the pictures of %zu persons could not be synced", inserts.size());
    std::vector<int> stored;
    if (synced && Store()->InsertPersonItems(inserts, stored) == 1) {
        for (size_t k = 0; k < at.size(); ++k) results[at[k]] = stored[k];
        return results;
    }
    if (rows.size() > 1)
        for (size_t i = 0; i < rows.size(); ++i) results[i] = InsertGroup({rows[i]}, SyncGroup({rows[i]}), intent)[0];
    return results;
}

std::vector<PendingPerson*> RowsOf(std::vector<PendingPerson>& group)
{
    std::vector<PendingPerson*> rows;
    for (PendingPerson& w : group) rows.push_back(&w);
    return rows;
}

// Stores the groups handed to it in two stages on two threads of its own, in the order handed, so that
// the import reads, checks and converts the rows of the next group meanwhile: the syncer syncs a
// group's blob files (SyncGroup) while the committer stores the group before it (its rows inserted,
// then its persons settled). A group is handed once the committer has taken the one before, so besides
// the group being filled at most two are on their way. Without its threads (none could be started) a group is stored
// by the caller as it is handed. A thread that calls exit() stays in it (plat::ParkedByExit) with the
// group it held, which is never stored: the other thread ends what it holds, and the caller stores
// every later group itself.
class GroupCommitter {
public:
    using Store = std::function<void(std::vector<PendingPerson>& group, bool synced)>;
    explicit GroupCommitter(Store store) : store_(std::move(store))
    {
        try {
            syncer_.thread.Start("the import's syncer", [this] { Sync(); }, [this] { Parked(syncer_); });
            committer_.thread.Start("the import's committer", [this] { Commit(); }, [this] { Parked(committer_); });
        } catch (const std::system_error&) {
            End();
        }
    }
    // Stores what was handed, then ends the threads.
    ~GroupCommitter() { End(); }
    GroupCommitter(const GroupCommitter&) = delete;
    GroupCommitter& operator=(const GroupCommitter&) = delete;

    // Hands a group over once the committer has taken the one before; rethrows what storing a group
    // before threw.
    void Hand(std::vector<PendingPerson> group)
    {
        if (committer_.thread.Joinable()) {
            std::unique_lock held(lock_);
            // Once a thread is gone, the caller stores alone: after what is on its way.
            changed_.wait(held, [&] { return !syncing_ && (!Gone() || waiting_ == 0); });
            Rethrow();
            if (!Gone()) {
                waiting_ += group.size();
                toSync_ = std::move(group);
                syncing_ = true;
                changed_.notify_all();
                return;
            }
        }
        std::vector<PendingPerson*> rows = RowsOf(group);
        store_(group, SyncGroup(rows));
    }
    // Returns once every group handed is stored (or is held by a thread parked in exit()); rethrows
    // what storing one threw.
    void Wait()
    {
        std::unique_lock held(lock_);
        changed_.wait(held, [&] { return waiting_ == 0; });
        Rethrow();
    }
    // Persons handed and not yet stored and settled.
    size_t Waiting() const
    {
        std::lock_guard held(lock_);
        return waiting_;
    }

private:
    // One of the two threads: the persons of the group it holds (never stored if exit() parks it), and
    // whether exit() parked it. Both under lock_.
    struct Stage {
        plat::JoinableThread thread;
        size_t holding = 0;
        bool parked = false;
    };
    bool Gone() const { return syncer_.parked || committer_.parked; }
    // On a thread that exit() parks: its group is no longer waited for.
    void Parked(Stage& stage)
    {
        std::lock_guard held(lock_);
        stage.parked = true;
        waiting_ -= std::exchange(stage.holding, 0);
        if (&stage == &syncer_) syncing_ = false;  // its group never reaches the committer
        changed_.notify_all();
    }
    void Rethrow()
    {
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    void End()
    {
        {
            std::lock_guard held(lock_);
            ending_ = true;
        }
        changed_.notify_all();
        syncer_.thread.Join();  // a thread parked in exit() is let go
        committer_.thread.Join();
    }
    // Stores a group on the stage's thread; the lock is held on entry and on return.
    void StoreHeld(Stage& stage, std::vector<PendingPerson>& group, bool synced, std::unique_lock<std::mutex>& held)
    {
        stage.holding = group.size();
        held.unlock();
        std::exception_ptr failure;
        try {
            store_(group, synced);
        } catch (...) {  // memory: the worker ends the import with it
            failure = std::current_exception();
        }
        held.lock();
        if (failure) failure_ = failure;
        waiting_ -= std::exchange(stage.holding, 0);
        changed_.notify_all();
    }
    void Sync()
    {
        std::unique_lock held(lock_);
        for (;;) {
            changed_.wait(held, [&] { return !toSync_.empty() || (ending_ && !syncing_); });
            if (toSync_.empty()) {
                syncDone_ = true;
                changed_.notify_all();
                return;
            }
            std::vector<PendingPerson> group = std::exchange(toSync_, {});
            syncer_.holding = group.size();
            held.unlock();
            bool synced = false;
            try {
                synced = SyncGroup(RowsOf(group));
            } catch (...) {  // memory: the committer stores the group row by row
            }
            plat::ExitPointForTests("an import group synced");
            held.lock();
            syncer_.holding = 0;
            synced_.emplace(std::move(group), synced);
            changed_.notify_all();
            // Taken by the committer; or by this thread, when exit() parked the committer.
            changed_.wait(held, [&] { return !synced_.has_value() || committer_.parked; });
            if (synced_) {
                auto [left, leftSynced] = std::move(*synced_);
                synced_.reset();
                StoreHeld(syncer_, left, leftSynced, held);
            }
            syncing_ = false;
            changed_.notify_all();
        }
    }
    void Commit()
    {
        std::unique_lock held(lock_);
        for (;;) {
            changed_.wait(held, [&] { return synced_.has_value() || syncDone_ || syncer_.parked; });
            if (!synced_) return;
            auto [group, synced] = std::move(*synced_);
            synced_.reset();
            changed_.notify_all();
            StoreHeld(committer_, group, synced, held);
        }
    }

    Store store_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<PendingPerson> toSync_;  // handed, not yet taken by the syncer
    bool syncing_ = false;               // a group is handed and not yet taken by the committer
    std::optional<std::pair<std::vector<PendingPerson>, bool>> synced_;  // synced, not yet taken by the committer
    bool syncDone_ = false;              // the syncer ended: nothing more comes
    size_t waiting_ = 0;                 // persons handed and not yet settled
    bool ending_ = false;
    std::exception_ptr failure_;
    Stage syncer_, committer_;  // last: they start once the members above exist
};

}  // namespace

// One run's copies and state.
struct CPersonImportControl::Run {
    std::vector<_stDeviceInfo> terminals;
    std::string source;
    int mode = IMPORT_MODE_NONE;
    bool store = false;
    std::unique_ptr<personnel::BulkBatcher> batcher;
    uint32_t capacity = kCapacityWithoutTerminals;
    // Written by the committer while it settles a group, read by the worker.
    std::atomic<uint32_t> admitted{0};
    uint32_t refused = 0;              // rows this run counted as failed on every terminal (under `rows`)
    std::atomic<bool> pushed{false};   // a person went to the terminals: the transfer must be ended
    std::mutex rows;                   // held through every change of a progress row (two threads change them)
    std::vector<PendingPerson> group;  // see Hand
    // The customize ids of the last two groups handed, those the committer may still be storing: a
    // group is handed once the committer has taken the one before it.
    std::vector<unsigned> handedIds[2];
    size_t groupBytes = 0;
    std::chrono::steady_clock::time_point groupOpened;
    size_t groupRows = kGroupRows;
    std::chrono::milliseconds groupAge = kGroupAge;
    std::unique_ptr<GroupCommitter> committer;  // while persons are stored
    ImportOutcome outcome;  // its refusals under `rows` (the worker and the committer refuse rows)

    // A row refused by its checks or by the table, with its log line.
    void NoteRefusal(const std::string& line)
    {
        std::lock_guard held(rows);
        if (outcome.refused++ == 0) outcome.firstRefusal = line;
    }
};

CPersonImportControl::CPersonImportControl() : m_calls(personnel::BulkCalls::Library())
{
    task_.SetTargets({_stDeviceProgress{}});
}

CPersonImportControl::~CPersonImportControl() = default;

// ---- terminals and their choice -------------------------------------------------------------------------

int CPersonImportControl::IsItemValid(int index)
{
    std::lock_guard lock(m_lock);
    return index >= 0 && index < static_cast<int>(m_vecDevices.size()) ? 1 : 0;
}

int CPersonImportControl::GetSelectedCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_vecSelected.size());
}

int CPersonImportControl::GetItemCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_vecDevices.size());
}

int CPersonImportControl::SelectItem(int index)
{
    if (task_.Running()) return 0;
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_vecDevices.size())) return 0;
    const _stDeviceInfo& d = m_vecDevices[size_t(index)];
    for (const _stDeviceInfo& s : m_vecSelected)
        if (s.dwDeviceID == d.dwDeviceID) return 1;  // one row per terminal
    std::vector<_stDeviceProgress> rows = task_.Rows();
    rows.push_back(ProgressOf(d, index));
    if (!task_.SetTargets(std::move(rows))) return 0;
    m_vecSelected.push_back(d);
    return 1;
}

int CPersonImportControl::UnselectItem(int index)
{
    if (task_.Running()) return 0;
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_vecDevices.size())) return 0;
    const int32_t id = m_vecDevices[size_t(index)].dwDeviceID;
    for (size_t k = 0; k < m_vecSelected.size(); ++k) {
        if (m_vecSelected[k].dwDeviceID != id) continue;
        std::vector<_stDeviceProgress> rows = task_.Rows();
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(k + 1));
        if (!task_.SetTargets(std::move(rows))) return 0;
        m_vecSelected.erase(m_vecSelected.begin() + static_cast<std::ptrdiff_t>(k));
        return 1;
    }
    return 0;
}

int CPersonImportControl::IsItemSelected(int index)
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_vecDevices.size())) return 0;
    const int32_t id = m_vecDevices[size_t(index)].dwDeviceID;
    return std::any_of(m_vecSelected.begin(), m_vecSelected.end(), [&](const _stDeviceInfo& s) { return s.dwDeviceID == id; })
               ? 1
               : 0;
}

void CPersonImportControl::ReloadDevices()
{
    std::vector<_stDeviceInfo> online;
    if (COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active()) link->GetOnlineDeviceList(online);
    SetDevices(std::move(online));
}

void CPersonImportControl::SetDevices(std::vector<_stDeviceInfo> devices)
{
    std::lock_guard lock(m_lock);
    if (!task_.SetTargets({_stDeviceProgress{}})) return;
    m_vecDevices = std::move(devices);
    m_vecSelected.clear();
    m_szSourcePath.clear();
    m_nImportMode = IMPORT_MODE_NONE;
}

void CPersonImportControl::ClearLists()
{
    SetDevices({});
}

_stDeviceProgress CPersonImportControl::DeviceRow(int index) const
{
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_vecDevices.size())) return {};
    const std::vector<_stDeviceProgress> rows = task_.Rows();
    for (size_t k = 1; k < rows.size(); ++k)
        if (rows[k].dwOwn2 == static_cast<uint32_t>(index)) return rows[k];
    return ProgressOf(m_vecDevices[size_t(index)], index);
}

_stDeviceProgress CPersonImportControl::DatabaseRow() const
{
    return task_.Rows().at(0);
}

ImportOutcome CPersonImportControl::LastOutcome() const
{
    std::lock_guard lock(m_lock);
    return m_outcome;
}

void CPersonImportControl::SetImportSource(const std::string& path, int mode)
{
    std::lock_guard lock(m_lock);
    m_szSourcePath = path;
    m_nImportMode = mode;
}

int CPersonImportControl::Mode() const
{
    std::lock_guard lock(m_lock);
    return m_nImportMode;
}

void CPersonImportControl::SetCalls(personnel::BulkCalls calls)
{
    std::lock_guard lock(m_lock);
    m_calls = std::move(calls);
}

void CPersonImportControl::SetGroupLimits(size_t rows, std::chrono::milliseconds age)
{
    std::lock_guard lock(m_lock);
    m_groupRows = std::max<size_t>(1, rows);
    m_groupAge = age;
}

// ---- the run --------------------------------------------------------------------------------------------

bool CPersonImportControl::StartImport(bool storeToDatabase)
{
    auto run = std::make_shared<Run>();
    personnel::BulkCalls calls;
    {
        std::lock_guard lock(m_lock);
        run->terminals = m_vecSelected;
        run->source = m_szSourcePath;
        run->mode = m_nImportMode;
        calls = m_calls;
        run->groupRows = m_groupRows;
        run->groupAge = m_groupAge;
        // The counters add up over the imports of one opening; what the boxes tell is this run's.
        m_outcome = {};
    }
    run->store = storeToDatabase;
    if (task_.Running()) return false;
    stop_.Reset();
    return task_.Start("person import", [this, run, calls](Task::Job& job) {
        std::vector<personnel::BulkTerminal> terminals;
        std::vector<std::string> names;
        for (size_t i = 0; i < run->terminals.size(); ++i) {
            const _stDeviceProgress row = job.RowOf(i + 1);
            terminals.push_back({run->terminals[i].hHandle, run->terminals[i].dwDeviceID, row.dwSuccess, row.dwFailed});
            names.push_back(FieldText(row.szDeviceName, sizeof row.szDeviceName));
        }
        personnel::BulkHooks hooks;
        // The batcher belongs to the run: its hooks reach the run without owning it.
        hooks.changed = [&job, r = run.get()](size_t i, const personnel::BulkTerminal& t) {
            UpdateRow(job, *r, i + 1, [&](_stDeviceProgress& row) {
                row.dwSuccess = t.success;
                row.dwFailed = t.failure + r->refused;
            });
        };
        hooks.failedName = [](size_t, const personnel::BulkTerminal& t, const std::string& name, int result, bool atEnd) {
            if (!atEnd) {
                CRedundance::WriteImportFailedLog(result, name.c_str(), t.deviceId);
                return;
            }
            const std::string text = name + ":" + GetLangText(LANG_KEY("Import failed", "SYSTEM LOG"));
            CRedundance::WriteSystemLogText(text.c_str(), LOG_LIST_IMPORT, t.deviceId, 1);
        };
        hooks.cut = [](size_t, const personnel::BulkTerminal& t, int result) {
            CRedundance::WriteDeviceResultLog(result, LOG_LIST_IMPORT, LANG_KEY("Import failed", "SYSTEM LOG"), t.deviceId);
        };
        hooks.stopped = [&job] { return job.Cancelled(); };
        stop_.Wire(hooks, std::move(names), LOG_LIST_IMPORT);
        run->batcher = std::make_unique<personnel::BulkBatcher>(std::move(terminals), std::move(hooks), calls);
        // What the dialog tells of the run, set before its status.
        auto tell = [this, &run] {
            ImportOutcome outcome;
            {
                std::lock_guard held(run->rows);
                outcome = run->outcome;
            }
            std::lock_guard lock(m_lock);
            m_outcome = std::move(outcome);
        };
        int status = IMPORT_ERROR;
        try {
            status = RunImport(job, *run);
        } catch (...) {
            // The terminals' transfer is ended whatever happened once a person went out.
            if (run->pushed) run->batcher->End();
            run->outcome.reason = LANG_KEY("Import reason unexpected", "TIPS");
            tell();
            status_ = IMPORT_ERROR;
            throw;
        }
        tell();
        status_ = status;
    });
}

int CPersonImportControl::RunImport(Task::Job& job, Run& run)
{
    if (run.terminals.empty() && !run.store) return IMPORT_FINISHED;  // nothing to do
    if (run.mode != IMPORT_MODE_WORKBOOK && run.mode != IMPORT_MODE_PICTURES) return IMPORT_NO_SOURCE;
    if (!run.terminals.empty()) {
        const int refused = CheckCapacity(run);
        if (refused) return refused;
    }
    int status = IMPORT_ERROR;
    {
        // The committer ends within this block, whatever happens: the transfer's end below (or after
        // an exception) comes after every person it sent.
        struct Ends {
            Run& run;
            ~Ends() { run.committer.reset(); }
        } ends{run};
        if (run.store)
            run.committer = std::make_unique<GroupCommitter>([this, &job, &run](std::vector<PendingPerson>& group, bool synced) {
                StoreAndSettle(job, run, group, synced);
            });
        status = run.mode == IMPORT_MODE_WORKBOOK ? ImportWorkbook(job, run) : ImportPictures(job, run);
    }
    // The end step, also after a source that failed half-way once persons went out.
    if (status == IMPORT_FINISHED || run.pushed) {
        if (run.store) UpdateRow(job, run, 0, [](_stDeviceProgress&) {});
        if (!run.terminals.empty()) run.batcher->End();
        run.pushed = false;
    }
    return status;
}

int CPersonImportControl::CheckCapacity(Run& run)
{
    const personnel::BulkCapacity c = run.batcher->FreeCount(kCapacityWithoutTerminals);
    if (c.result == 1) {
        run.capacity = c.capacity;
        return 0;
    }
    const int32_t deviceId = run.terminals[c.refused].dwDeviceID;
    if (c.result == 12) {
        CRedundance::WriteSystemLog(LANG_KEY("The list is full", "SYSTEM LOG"), LOG_LIST_IMPORT, deviceId, 1);
        return IMPORT_LIST_FULL;
    }
    CRedundance::WriteDeviceResultLog(c.result, LOG_LIST_IMPORT, LANG_KEY("Gets the number of imports failed", "SYSTEM LOG"),
                                      deviceId);
    return IMPORT_COUNT_FAILED;
}

int CPersonImportControl::ImportWorkbook(Task::Job& job, Run& run)
{
    std::vector<std::string> names;
    for (LangKey key : personnel::ImportColumnKeys()) names.push_back(ToUtf8(GetLangText(key)));
    personnel::WorkbookRows rows;
    if (!rows.Open(run.source, names)) {
        run.outcome.reason = rows.Reason();
        run.outcome.reasonDetail = ToAnsi(rows.MissingColumn());
        return IMPORT_ERROR;
    }
    personnel::ImportContext context = personnel::ImportContext::Load(personnel::PictureFolderOf(run.source));
    // A row that repeats the id of a row still waiting for its group, or of the group being stored,
    // finds that row stored.
    context.ids.SetSettle([&](unsigned id) {
        if (std::any_of(run.group.begin(), run.group.end(), [id](const PendingPerson& w) { return w.p.person.dwCustomizeID == id; }) ||
            std::any_of(std::begin(run.handedIds), std::end(run.handedIds),
                        [id](const std::vector<unsigned>& ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }))
            Settle(job, run);
    });
    const RefusalsTold told{context.refusals};
    // The rows whose pictures are being read ahead, in order; a row whose id a person holds is refused
    // before its picture, which is not read (unless the id is free again when its row is converted).
    struct Ahead {
        std::vector<std::string> cells;
        unsigned sheetRow = 0;
        bool asked = false;
    };
    personnel::PictureReadAhead pictures;
    std::deque<Ahead> next;
    auto readAhead = [&] {
        for (Ahead row; next.size() < pictures.Depth() && rows.Next(row.cells, row.sheetRow); row = Ahead{}) {
            row.asked = !personnel::RowIdHeld(row.cells);
            if (row.asked) pictures.Ask(context.pictureFolder, personnel::RowPicturePath(row.cells, context));
            next.push_back(std::move(row));
        }
        return !next.empty();
    };
    while (!job.Cancelled() && HasRoom(job, run) && readAhead()) {
        const Ahead row = std::move(next.front());
        next.pop_front();
        personnel::SourcePicture picture;
        if (row.asked) picture = pictures.Take();
        if (job.Cancelled()) break;  // its picture may not have been read
        CountRow(job, run, true, false);
        ImportedPerson person;
        if (personnel::ConvertRow(row.cells, row.sheetRow, context, person, row.asked ? &picture : nullptr) !=
            ImportVerdict::Accepted) {
            CountRow(job, run, false, true);
            run.NoteRefusal(person.refusal);
            continue;
        }
        Admit(job, run, person, true);
    }
    Settle(job, run);
    return IMPORT_FINISHED;
}

int CPersonImportControl::ImportPictures(Task::Job& job, Run& run)
{
    std::vector<std::filesystem::path> files;
    if (!personnel::ListImportPictures(run.source, files)) {
        run.outcome.reason = personnel::FolderReason(run.source);
        return IMPORT_ERROR;
    }
    personnel::ImportContext context = personnel::ImportContext::Load({});
    const RefusalsTold told{context.refusals};
    personnel::PictureReadAhead pictures;
    size_t asked = 0;
    for (size_t i = 0; i < files.size() && !job.Cancelled() && HasRoom(job, run); ++i) {
        for (; asked < files.size() && asked < i + pictures.Depth(); ++asked) pictures.Ask(run.source, files[asked]);
        personnel::SourcePicture picture = pictures.Take();
        if (job.Cancelled()) break;  // its picture may not have been read
        CountRow(job, run, true, false);
        ImportedPerson person;
        if (personnel::ConvertPicture(files[i], context, person, &picture) != ImportVerdict::Accepted) {
            CountRow(job, run, false, true);
            run.NoteRefusal(person.refusal);
            continue;
        }
        Admit(job, run, person, false);
    }
    Settle(job, run);
    return IMPORT_FINISHED;
}

bool CPersonImportControl::HasRoom(Task::Job& job, Run& run)
{
    if (!run.group.empty() && std::chrono::steady_clock::now() - run.groupOpened >= run.groupAge) Hand(job, run);
    const size_t handed = run.committer ? run.committer->Waiting() : 0;
    if (run.admitted + handed + run.group.size() < run.capacity) return true;
    // The rows still waiting may not all be stored: the terminals take as many others as fail.
    Settle(job, run);
    return run.admitted < run.capacity;
}

void CPersonImportControl::UpdateRow(Task::Job& job, Run& run, size_t i, const std::function<void(_stDeviceProgress&)>& change)
{
    std::lock_guard held(run.rows);
    job.Update(i, change);
}

void CPersonImportControl::CountRow(Task::Job& job, Run& run, bool read, bool failed)
{
    // The refusal and the rows that count it change together: the committer sets a terminal's failed
    // count from `refused` as it goes.
    std::lock_guard held(run.rows);
    if (failed) ++run.refused;
    for (size_t i = 0; i <= run.terminals.size(); ++i)
        job.Update(i, [&](_stDeviceProgress& row) {
            row.dwCount += read ? 1 : 0;
            row.dwFailed += failed ? 1 : 0;
        });
}

void CPersonImportControl::Admit(Task::Job& job, Run& run, ImportedPerson& p, bool workbook)
{
    if (!run.store) {
        Deliver(run, p, workbook);
        return;
    }
    // Its blobs are written now (unsynced); its row waits for the group.
    PendingPerson& w = run.group.emplace_back();
    w.p = std::move(p);
    w.workbook = workbook;
    w.appended = true;
    if (!run.terminals.empty()) {
        std::vector<int> ids;
        for (const _stDeviceInfo& d : run.terminals) ids.push_back(d.dwDeviceID);
        w.appended = CRedundance::AppendDevIDList(ids, w.devRef) == 1;
    }
    w.appended = w.appended && CRedundance::AppendPicture(w.p.picture.data(), w.picRef, blob::kPersonPicture,
                                                          static_cast<int>(w.p.picture.size())) == 1;
    if (run.group.size() == 1) run.groupOpened = std::chrono::steady_clock::now();
    run.groupBytes += w.p.picture.size();
    if (run.group.size() >= run.groupRows || run.groupBytes >= kGroupBytes ||
        std::chrono::steady_clock::now() - run.groupOpened >= run.groupAge)
        Hand(job, run);
}

void CPersonImportControl::Hand(Task::Job& job, Run& run)
{
    if (run.group.empty()) return;
    std::vector<PendingPerson> group = std::exchange(run.group, {});
    run.groupBytes = 0;
    run.handedIds[0] = std::exchange(run.handedIds[1], {});
    for (const PendingPerson& w : group) run.handedIds[1].push_back(w.p.person.dwCustomizeID);
    if (run.committer)
        run.committer->Hand(std::move(group));
    else
        StoreAndSettle(job, run, group, SyncGroup(RowsOf(group)));
}

void CPersonImportControl::Settle(Task::Job& job, Run& run)
{
    Hand(job, run);
    if (run.committer) run.committer->Wait();
    for (std::vector<unsigned>& ids : run.handedIds) ids.clear();
}

void CPersonImportControl::StoreAndSettle(Task::Job& job, Run& run, std::vector<PendingPerson>& group, bool synced)
{
    // The rows and their attendance users, one change of both databases: the rows carry its intent,
    // cleared once the users are written (but for those the attendance database refused, which the
    // next start writes).
    const auto change = personnel::HoldMirrorChange();
    const CDataBaseOperation::Intent intent = CDataBaseOperation::NewIntent(CDataBaseOperation::INTENT_FOLLOW_PERSON);
    const std::vector<int> results = InsertGroup(RowsOf(group), synced, intent);
    std::vector<unsigned> owed;
    // Counted only now that the group is on the disk; a person the table refused goes no further.
    for (size_t i = 0; i < group.size(); ++i) {
        ImportedPerson& p = group[i].p;
        const bool stored = results[i] == 1;
        UpdateRow(job, run, 0, [&](_stDeviceProgress& row) { (stored ? row.dwSuccess : row.dwFailed) += 1; });
        if (stored) {
            if (!Deliver(run, p, group[i].workbook)) owed.push_back(p.person.dwCustomizeID);
            continue;
        }
        const std::string text =
            FieldText(p.person.szName, sizeof p.person.szName) + ":db:" + GetLangText(LANG_KEY("Import failed", "SYSTEM LOG"));
        CRedundance::WriteSystemLogText(text.c_str(), LOG_LIST_IMPORT, 0, 1);
        run.NoteRefusal(text);
    }
    const bool carried = std::any_of(group.begin(), group.end(),
                                     [](const PendingPerson& w) { return w.workbook && w.p.hasDepartment; });
    if (carried && Store()->ClearIntent(intent, owed) != 1)
        plat::Log("person import: what a group owed the attendance database stays noted; the next start finds it done");
}

bool CPersonImportControl::Deliver(Run& run, const ImportedPerson& p, bool workbook)
{
    bool registered = true;
    if (workbook && p.hasDepartment &&
        !(registered = personnel::Attendance().FollowUser(p.person.dwCustomizeID, p.person.szName, p.departmentId)))
        plat::Log("person import: the attendance database did not take the user %u", p.person.dwCustomizeID);
    if (!run.terminals.empty()) {
        run.pushed = true;
        run.batcher->Push(p.person, p.picture.data());
    }
    ++run.admitted;
    return registered;
}

// ---- the list template ----------------------------------------------------------------------------------

std::string CPersonImportControl::TemplateFile(int languageType)
{
    const char* suffix = languageType == LANGUAGE_CHINESE ? "C"
                         : languageType == LANGUAGE_ENGLISH ? "E"
                         : languageType == LANGUAGE_BIG5    ? "BC"
                                                            : nullptr;
    if (!suffix) return {};
    return plat::ProgramFolder() + "/Data/Template/List Import Template_" + suffix + ".data";
}

int CPersonImportControl::CopyTemplate(const std::string& target)
{
    const std::string file = TemplateFile(TSingleton<CLanguage>::GetInstance()->GetLanguageType());
    if (file.empty()) return 2;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        // Made from the current language's column names the first time it is asked for.
        if (!plat::MakePrivateDirs(std::filesystem::path(file).parent_path().string())) return 2;
        if (!personnel::WriteImportTemplate(file)) return 2;
    }
    if (!std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing, ec)) return 2;
    return 1;
}
