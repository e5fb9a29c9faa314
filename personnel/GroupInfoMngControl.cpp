/*
 * Keeps the department list in memory and deletes departments from the platform's database and the
 * attendance database together. ReloadGroupList fills the list, with names converted from the
 * stored UTF-8, and the reading methods copy from it under m_lock. DeleteGroup works on a copy of
 * one entry and drops it from the list only after both databases have let it go. AddGroup leaves
 * the list alone itself and only passes on the outcome of AddDepartment.
 */
#include "personnel/GroupInfoMngControl.h"

#include <cstring>

#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/DepartmentAdd.h"
#include "platform/text/Language.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"
#include "platform/text/Text.h"

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
}  // namespace

// Appends to groups rather than replacing its content, and returns the query's own code.
int CGroupInfoMngControl::QueryStoredGroups(std::vector<_stGroupItem>& groups)
{
    std::vector<_stGroupItem> rows;
    const int rc = Store()->QueryGroupItems(rows);
    for (_stGroupItem& g : rows) CRedundance::TextFromUTF8(g.szGroupInfo);
    groups.insert(groups.end(), rows.begin(), rows.end());
    return rc;
}

void CGroupInfoMngControl::ReloadGroupList()
{
    std::lock_guard lock(m_lock);
    // QueryStoredGroups appends, so without this each reload would double the list.
    m_groups.clear();
    QueryStoredGroups(m_groups);
}

// Returns 1 for added, 3 for a name that exists and 2 for any other outcome or an exception.
int CGroupInfoMngControl::AddGroup(const char* name)
{
    try {
        switch (personnel::AddDepartment(name).outcome) {
        case personnel::DepartmentAdd::Added: return 1;
        case personnel::DepartmentAdd::Exists: return 3;
        default: return 2;
        }
    } catch (...) {
        return 2;
    }
}

// Takes a position in the list, not an id. Returns 1 when deleted, 0 for a position outside the
// list, 114 when the department is in use, GROUP_KEPT_BY_ATTENDANCE when the attendance database
// refused, 2 on an exception, else the code of the failed row delete.
int CGroupInfoMngControl::DeleteGroup(int index)
{
    try {
        // The list's lock guards the list only, never the databases' work, which may wait seconds
        // for a busy file while others read the list.
        _stGroupItem group{};
        {
            std::lock_guard lock(m_lock);
            if (index < 0 || index >= static_cast<int>(m_groups.size())) return 0;
            group = m_groups[index];
        }
        char utf8[64] = {};
        // The list holds converted names, so the name goes back to UTF-8 before the store is asked
        // about it.
        CopyToField(utf8, sizeof utf8, FieldText(group.szGroupInfo, sizeof group.szGroupInfo));
        CRedundance::TextToUTF8(utf8);
        // Only a plain 0 lets the delete go on; any other answer stops it before either database
        // is changed.
        if (Store()->IsGroupInUse(utf8) != 0) return 114;
        auto failed = [] {
            CRedundance::WriteSystemLog(LANG_KEY("Delete department failed", "SYSTEM LOG"), LOG_DELETE_DEPARTMENT, 0, 1);
        };
        // The row carries the delete's intent until the attendance database deleted the department, or
        // the row came back: an end in between is finished by the next start.
        const auto change = personnel::HoldMirrorChange();
        const CDataBaseOperation::Intent intent =
            CDataBaseOperation::NewIntent(CDataBaseOperation::INTENT_DELETE_DEPARTMENT);
        int rc = Store()->DeleteGroupItem(group.dwID, &intent);
        if (rc != 1) {
            failed();
            return rc;
        }
        // Deleted in both databases or in neither: the platform's row comes back when the attendance
        // database keeps the department.
        if (std::string why; !personnel::Attendance().DeleteDepartment(group.dwID, why)) {
            const bool restored = Store()->RestoreGroupItem(group.dwID, &intent) == 1;
            plat::Log("department delete: the attendance database refused department %u (%s)%s", group.dwID,
                      why.c_str(), restored ? "" : "; the platform's row could not be restored");
            failed();
            return GROUP_KEPT_BY_ATTENDANCE;
        }
        // Both deletes are done by now, so a note that cannot be cleared is only logged and the
        // result is still success.
        if (Store()->ClearIntent(intent) != 1)
            plat::Log("department delete: what the delete owed the attendance database stays noted; the next start "
                      "finds it done");
        CRedundance::WriteSystemLog(LANG_KEY("Delete department", "SYSTEM LOG"), LOG_DELETE_DEPARTMENT, 0, 0);
        std::lock_guard lock(m_lock);
        // Matched by id because the lock was released meanwhile: after a reload, position 4 may
        // hold another department.
        std::erase_if(m_groups, [&](const _stGroupItem& g) { return g.dwID == group.dwID; });
        return 1;
    } catch (...) {
        return 2;
    }
}

void CGroupInfoMngControl::GetGroupList(std::vector<_stGroupItem>& groups) const
{
    std::lock_guard lock(m_lock);
    groups.insert(groups.end(), m_groups.begin(), m_groups.end());
}

int CGroupInfoMngControl::GetItemCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_groups.size());
}

int CGroupInfoMngControl::Count(int& total)
{
    total = GetItemCount();
    return 1;
}

// Stops at the list's end: with 23 groups, first 20 and perPage 10 give positions 20 to 22, and
// first 30 gives no rows but still returns 1. first must not be negative.
int CGroupInfoMngControl::Page(int first, int perPage, std::vector<_stGroupItem>& rows)
{
    std::lock_guard lock(m_lock);
    for (int i = first; i < first + perPage && i < static_cast<int>(m_groups.size()); ++i) rows.push_back(m_groups[i]);
    return 1;
}

// Compares exactly with the list in memory, not the database, so name must be in the list's
// encoding. A null name counts as empty, and an exception answers 0, as for an unused name.
int CSetupGroupControl::IsGroupNameUsed(const char* name)
{
    try {
        std::vector<_stGroupItem> groups;
        TSingleton<CGroupInfoMngControl>::GetInstance()->GetGroupList(groups);
        for (const _stGroupItem& g : groups)
            if (FieldText(g.szGroupInfo, sizeof g.szGroupInfo) == (name ? name : "")) return 1;
        return 0;
    } catch (...) {
        return 0;
    }
}
