#include "personnel/core/AttendanceMirror.h"

#include "platform/text/Counted.h"

#include <atomic>
#include <unordered_set>

#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"
#include "store/DataBaseOperation.h"
#include "store/FileProblem.h"

namespace personnel {
namespace {
AttendanceMirror g_none;
std::atomic<AttendanceMirror*> g_mirror{&g_none};
std::shared_mutex g_changes;
std::atomic<std::thread::id> g_mender{};  // the thread that holds g_changes alone (a group of the mend)
plat::LockWaits g_changeWaits;  // the UI thread's: a group an exit() parked is never given back

using Intent = CDataBaseOperation::IntentRow;
constexpr unsigned kStrayGroup = 10000;  // stray intents removed in one statement

// Each group of the mend is made alone: no change of both databases is half made meanwhile (none
// is taken for one that ended between its commits), and those that come wait for the group, not for
// the whole mend; between two groups the mend holds nothing, so an exit() there keeps no change waiting.
class MendGroup {
public:
    MendGroup() : alone_(g_changes) { g_mender = std::this_thread::get_id(); }
    ~MendGroup() { Release(); }
    MendGroup(const MendGroup&) = delete;
    MendGroup& operator=(const MendGroup&) = delete;
    void Release()
    {
        if (!alone_.owns_lock()) return;
        g_mender = std::thread::id();
        alone_.unlock();
        g_changeWaits.Released();
    }

private:
    std::unique_lock<std::shared_mutex> alone_;
};

// The program's stop (its close) ends the mend between two groups; what it did stays, and the next
// start does the rest.
bool Stopping(MendCounts& counts, std::string& why)
{
    if (!plat::StopRequested()) return false;
    counts.stopped = true;
    why = "the program's close stopped it; the next start does the rest";
    return true;
}

// The step an intent still owes, by the platform's rows as they are now; false when it owes none.
bool StepOf(CDataBaseOperation& store, const Intent& intent, MendStep& step, bool& failed)
{
    auto read = [&failed](int rc) {
        failed = failed || rc == 2;
        return rc == 1;
    };
    step = MendStep{};
    step.id = intent.target;
    switch (intent.kind) {
    case CDataBaseOperation::INTENT_ADD_DEPARTMENT:
    case CDataBaseOperation::INTENT_DELETE_DEPARTMENT: {
        _stGroupItem group{};
        bool live = false;
        const bool found = read(store.QueryGroupItemById(intent.target, group, live));
        if (intent.kind == CDataBaseOperation::INTENT_ADD_DEPARTMENT) {
            if (!found || !live) return false;  // taken back since, or deleted by a later change
            step.kind = MendStep::AddDepartment;
            step.name = ToAnsi(FieldText(group.szGroupInfo, sizeof group.szGroupInfo));
            return true;
        }
        step.kind = MendStep::DeleteDepartment;
        return !failed && !(found && live);  // restored: it stays
    }
    case CDataBaseOperation::INTENT_FOLLOW_PERSON: {
        CDataBaseOperation::PersonMirrorRow row;
        if (!read(store.QueryPersonMirrorRow(intent.target, row)) || !row.live || row.keptFromAttendance ||
            row.group.empty())
            return false;
        // Her department is the live one of her exact name with the lowest id, as her save finds it.
        _stGroupItem group{};
        bool unread = false;
        if (store.QueryGroupItemByName(row.group.c_str(), group, &unread) != 1) {
            failed = unread;
            return false;  // no live department of that name: her save makes no user either
        }
        step.kind = MendStep::FollowUser;
        step.name = ToAnsi(row.name);
        step.departmentId = group.dwID;
        return true;
    }
    case CDataBaseOperation::INTENT_DELETE_USER: {
        CDataBaseOperation::PersonMirrorRow row;
        const bool found = read(store.QueryPersonMirrorRow(intent.target, row));
        step.kind = MendStep::DeleteUser;
        return !failed && !(found && row.live);  // a live row holds the id again: hers stays
    }
    default:  // INTENT_DELETE_UNDECIDED: her user stays; an unknown kind owes nothing
        return false;
    }
}

// Whether the target of a delete not every terminal had taken is a person the platform deleted (her
// newest row deleted): one that never was, or is live again, is no deleted staff member whose user stays.
bool DeletedPerson(CDataBaseOperation& store, unsigned id, bool& failed)
{
    CDataBaseOperation::PersonMirrorRow row;
    const int rc = store.QueryPersonMirrorRow(id, row);
    failed = failed || rc == 2;
    return rc == 1 && !row.live;
}

// "users added: 4, 9; departments deleted: 3" of what was counted.
std::string Named(const MendCounts& c)
{
    std::string out;
    auto add = [&out](const char* what, const MendCounts::Tally& t) {
        if (t.count == 0) return;
        out += out.empty() ? "" : "; ";
        out += what;
        for (size_t i = 0; i < t.first.size(); ++i) out += (i ? ", " : " ") + std::to_string(t.first[i]);
        if (t.count > t.first.size()) out += " and " + std::to_string(t.count - t.first.size()) + " more";
    };
    add("users added:", c.usersAdded);
    add("users changed:", c.usersChanged);
    add("users deleted:", c.usersDeleted);
    add("departments added:", c.departmentsAdded);
    add("departments deleted:", c.departmentsDeleted);
    add("deleted staff whose users stay (not every terminal had taken their delete):", c.usersKept);
    return out;
}

// Removes what no change writes into the intent tables (a forged or foreign row), a group at a time.
bool RemoveStrays(CDataBaseOperation& store, MendCounts& counts, std::string& why)
{
    for (const auto table : {CDataBaseOperation::TB_PERSONITEM, CDataBaseOperation::TB_GROUPITEM}) {
        size_t& tally = table == CDataBaseOperation::TB_PERSONITEM ? counts.straysOfPersons : counts.straysOfDepartments;
        for (size_t removed = kStrayGroup; removed == kStrayGroup;) {
            if (Stopping(counts, why)) return false;
            const MendGroup alone;
            if (store.RemoveStrayIntents(table, kStrayGroup, removed) != 1) {
                why = std::string("the platform database cannot be written (") + CDataBaseOperation::FileName(table) + ")";
                return false;
            }
            tally += removed;
        }
    }
    return true;
}

// An attendance database that holds nothing (made anew) is owed every live department and every
// person who has a user by her row, as intents the replay then makes, a page at a time. They are
// noted again at the next start while it still holds nothing (a replay that made anything made the
// departments first), so an end at any point leaves nothing undone.
bool OweANewFile(CDataBaseOperation& store, MendCounts& counts, std::string& why)
{
    const MendGroup alone;
    bool bare = false;
    if (!Attendance().HoldsNothing(bare, why)) return false;
    if (!bare || Stopping(counts, why)) return !bare;
    size_t persons = 0;
    if (store.OweEveryone(CDataBaseOperation::INTENT_ADD_DEPARTMENT, counts.owedDepartments) != 1 ||
        (counts.owedDepartments != 0 && store.OweEveryone(CDataBaseOperation::INTENT_FOLLOW_PERSON, persons) != 1)) {
        why = "the platform database cannot be written";
        return false;
    }
    counts.remade = counts.owedDepartments != 0;
    return true;
}

// Replays the intents of one kind, a page at a time; the program's stop ends it between two pages or
// within one, which is then not written.
bool Replay(CDataBaseOperation& store, int kind, MendCounts& counts, std::string& why)
{
    std::unordered_set<unsigned> kept;  // each deleted person once, however many intents name her
    for (int64_t after = 0;;) {
        if (Stopping(counts, why)) return false;
        MendGroup alone;
        std::vector<Intent> intents;
        if (store.QueryIntentRows(kind, after, kMendPage, intents) != 1) {
            why = std::string("the platform database cannot be read (") +
                  CDataBaseOperation::FileName(CDataBaseOperation::IntentTable(kind)) + ")";
            return false;
        }
        if (intents.empty()) return true;
        std::vector<MendStep> steps;
        std::vector<int64_t> rows;
        for (const Intent& intent : intents) {
            if (Stopping(counts, why)) return false;  // nothing of the page is written yet
            MendStep step;
            bool failed = false;
            if (StepOf(store, intent, step, failed)) steps.push_back(std::move(step));
            if (kind == CDataBaseOperation::INTENT_DELETE_UNDECIDED && DeletedPerson(store, intent.target, failed) &&
                kept.insert(intent.target).second)
                counts.usersKept.Note(intent.target);
            if (failed) {
                why = "the platform database cannot be read";
                return false;
            }
            rows.push_back(intent.row);
        }
        if (!steps.empty() && !Attendance().ApplyMend(steps, why)) {
            Stopping(counts, why);  // the close ended the page between two of its steps: none of it is made
            return false;
        }
        for (const MendStep& step : steps) {
            const bool department = step.kind == MendStep::AddDepartment || step.kind == MendStep::DeleteDepartment;
            switch (step.outcome) {
            case MendStep::Added: (department ? counts.departmentsAdded : counts.usersAdded).Note(step.id); break;
            case MendStep::Changed: counts.usersChanged.Note(step.id); break;
            case MendStep::Deleted: (department ? counts.departmentsDeleted : counts.usersDeleted).Note(step.id); break;
            case MendStep::Unchanged: break;
            }
        }
        counts.intents += rows.size();
        // Cleared once the attendance database holds what they owed: an end before this replays them
        // again, which finds them made.
        if (store.ForgetIntentRows(kind, rows) != 1) {
            why = "the platform database cannot be written";
            return false;
        }
        alone.Release();
        plat::ExitPointForTests("a group mended");
        after = intents.back().row;
    }
}
}  // namespace

AttendanceMirror& Attendance()
{
    return *g_mirror.load();
}

void InstallAttendanceMirror(AttendanceMirror* mirror)
{
    g_mirror.store(mirror ? mirror : &g_none);
}

std::shared_lock<std::shared_mutex> HoldMirrorChange()
{
    std::shared_lock<std::shared_mutex> change(g_changes, std::defer_lock);
    // A group of the mend that an exit() parked is never given back: the UI thread's wait for it ends
    // in the close that exit() asked for (the close itself needs no change).
    g_changeWaits.Take([&change] { return change.try_lock(); }, [&change] { change.lock(); }, g_mender, nullptr);
    return change;
}

bool MendAttendance(MendCounts& counts, std::string& why)
{
    counts = {};
    CDataBaseOperation& store = *CDataBaseOperation::GetInstance();
    // Users are moved and added before any department is deleted: a department's delete takes the
    // attendance rows of the users filed under it.
    bool mended = RemoveStrays(store, counts, why) && OweANewFile(store, counts, why);
    for (const int kind : {CDataBaseOperation::INTENT_ADD_DEPARTMENT, CDataBaseOperation::INTENT_FOLLOW_PERSON,
                           CDataBaseOperation::INTENT_DELETE_UNDECIDED, CDataBaseOperation::INTENT_DELETE_USER,
                           CDataBaseOperation::INTENT_DELETE_DEPARTMENT})
        if (mended && !(mended = Replay(store, kind, counts, why))) break;
    if (counts.Total() != 0) Attendance().MendOver();
    if (counts.straysOfPersons + counts.straysOfDepartments != 0)
        plat::Log("the platform's notes of what changes owe the attendance database held %s that no change writes (a "
                  "kind the program does not know, one of the other file, or a target no person or department can "
                  "have): removed, %zu of %s and %zu of %s",
                  Counted(counts.straysOfPersons + counts.straysOfDepartments, "row", "rows").c_str(),
                  counts.straysOfPersons, CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM),
                  counts.straysOfDepartments, CDataBaseOperation::FileName(CDataBaseOperation::TB_GROUPITEM));
    if (counts.remade && Attendance().FileMadeByThisRun())
        plat::Log("the attendance database %s held no department, user or punch (a file made anew): %s with what the "
                  "platform knows, %s and %s%s; what else the file it replaces held cannot come back: its %s",
                  Attendance().File().c_str(), mended ? "it was made again" : "it is being made again",
                  Counted(counts.departmentsAdded.count, "department", "departments").c_str(),
                  Counted(counts.usersAdded.count, "user", "users").c_str(),
                  mended ? "" : " so far (the next start makes the rest)", store::kAttendanceNotMadeAgain);
    else if (counts.remade)
        plat::Log("the attendance database %s held no department, user or punch: %s what the platform knows, %s and "
                  "%s%s; what else it holds is kept as it was",
                  Attendance().File().c_str(), mended ? "it was given" : "it is being given",
                  Counted(counts.departmentsAdded.count, "department", "departments").c_str(),
                  Counted(counts.usersAdded.count, "user", "users").c_str(),
                  mended ? "" : " so far (the next start gives the rest)");
    else if (counts.Total() != 0 || counts.usersKept.count != 0)
        plat::Log("the attendance database was put right against the platform's (changes that ended between their two "
                  "commits): %s added, %zu changed, %zu deleted; %s added, %zu deleted; %s",
                  Counted(counts.usersAdded.count, "user", "users").c_str(), counts.usersChanged.count,
                  counts.usersDeleted.count, Counted(counts.departmentsAdded.count, "department", "departments").c_str(),
                  counts.departmentsDeleted.count, Named(counts).c_str());
    if (!mended) plat::Log("the attendance database was not put right against the platform's: %s", why.c_str());
    return mended;
}

}  // namespace personnel
