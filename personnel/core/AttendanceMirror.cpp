#include "personnel/core/AttendanceMirror.h"

#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "platform/text/Text.h"
#include "platform/win/Log.h"
#include "store/DataBaseOperation.h"

namespace personnel {
namespace {
AttendanceMirror g_none;
std::atomic<AttendanceMirror*> g_mirror{&g_none};
std::shared_mutex g_changes;

// What the platform's rows say the attendance database holds, against what it does hold.
MirrorChanges Plan(const std::vector<_stGroupItem>& groups, const std::vector<_stGroupItem>& deletedGroups,
                   const std::vector<CDataBaseOperation::PersonMirrorRow>& persons, const MirrorState& held)
{
    MirrorChanges out;
    const std::unordered_set<unsigned> departments(held.departments.begin(), held.departments.end());
    // A person's department is the live one of her exact name with the lowest id, as her save finds it.
    std::unordered_map<std::string, unsigned> byName;
    for (const _stGroupItem& g : groups) {
        const std::string name = FieldText(g.szGroupInfo, sizeof g.szGroupInfo);
        auto [at, added] = byName.emplace(name, g.dwID);
        if (!added && g.dwID < at->second) at->second = g.dwID;
        if (!departments.count(g.dwID)) out.addDepartments.push_back({g.dwID, ToAnsi(name)});
    }
    for (const _stGroupItem& g : deletedGroups)
        if (departments.count(g.dwID)) out.deleteDepartments.push_back(g.dwID);

    // A number held twice counts as its last user, as the department cache finds her.
    std::unordered_map<unsigned, const MirroredUser*> users;
    for (const MirroredUser& u : held.users) users[u.customizeId] = &u;
    for (const CDataBaseOperation::PersonMirrorRow& p : persons) {
        const auto found = users.find(p.customizeId);
        const MirroredUser* user = found == users.end() ? nullptr : found->second;
        const bool staff = p.validKind == 0;
        if (!p.live) {
            if (user && staff) out.deleteUsers.push_back(p.customizeId);
            continue;
        }
        const auto department = p.group.empty() ? byName.end() : byName.find(p.group);
        if (department == byName.end()) continue;
        const MirroredUser wanted{p.customizeId, ToAnsi(p.name), department->second, false};
        if (!user) {
            if (!p.keptFromAttendance) out.addUsers.push_back(wanted);
        } else if (staff && (user->name != wanted.name || user->departmentId != wanted.departmentId || user->onLeave)) {
            out.changeUsers.push_back(wanted);
        }
    }
    return out;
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
    return std::shared_lock<std::shared_mutex>(g_changes);
}

bool MendAttendance(MendCounts& counts, std::string& why)
{
    counts = {};
    std::unique_lock<std::shared_mutex> alone(g_changes);
    CDataBaseOperation* store = CDataBaseOperation::GetInstance();
    // The platform's rows are read inside the attendance database's transaction: a change another
    // program makes meanwhile is either read here whole or written after the mend.
    const bool mended = Attendance().Mend(
        [&](const MirrorState& held, MirrorChanges& changes) {
            std::vector<_stGroupItem> groups, deletedGroups;
            std::vector<CDataBaseOperation::PersonMirrorRow> persons;
            if (store->QueryGroupItems(groups) != 1 || store->QueryGroupItems(deletedGroups, true) != 1 ||
                store->QueryPersonMirrorRows(persons) != 1) {
                why = "the platform database cannot be read";
                return false;
            }
            changes = Plan(groups, deletedGroups, persons, held);
            counts.departmentsAdded = changes.addDepartments.size();
            counts.departmentsDeleted = changes.deleteDepartments.size();
            counts.usersAdded = changes.addUsers.size();
            counts.usersChanged = changes.changeUsers.size();
            counts.usersDeleted = changes.deleteUsers.size();
            return true;
        },
        why);
    if (!mended) {
        counts = {};
        plat::Log("the attendance database was not put right against the platform's: %s", why.c_str());
        return false;
    }
    if (counts.Total() != 0)
        plat::Log("the attendance database was put right against the platform's (changes that ended between their two "
                  "commits): %zu users added, %zu changed, %zu deleted; %zu departments added, %zu deleted",
                  counts.usersAdded, counts.usersChanged, counts.usersDeleted, counts.departmentsAdded,
                  counts.departmentsDeleted);
    return true;
}

}  // namespace personnel
