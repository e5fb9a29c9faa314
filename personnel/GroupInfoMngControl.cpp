#include "personnel/GroupInfoMngControl.h"

#include <cstring>

#include "personnel/core/AttendanceMirror.h"
#include "platform/text/Language.h"
#include "store/Redundance.h"
#include "platform/text/Text.h"

namespace {
CDataBaseOperation* Store() { return TSingleton<CDataBaseOperation>::GetInstance(); }
}  // namespace

void CGroupInfoMngControl::ReloadGroupList()
{
    std::lock_guard lock(m_lock);
    m_groups.clear();
    Store()->QueryGroupItems(m_groups);
    for (_stGroupItem& g : m_groups) CRedundance::TextFromUTF8(g.szGroupInfo);
}

int CGroupInfoMngControl::AddGroup(const char* name)
{
    try {
        CRedundance::WriteSystemLog(LANG_KEY("Add department", "SYSTEM LOG"), LOG_ADD_DEPARTMENT, 0, 0);
        char utf8[64] = {};
        CopyToField(utf8, sizeof utf8, name ? name : "");
        CRedundance::TextToUTF8(utf8);
        int rc = Store()->InsertGroupItem(utf8);
        if (rc != 1) return rc;
        _stGroupItem added{};
        if (Store()->QueryGroupItemByName(utf8, added) == 1) {
            CRedundance::TextFromUTF8(added.szGroupInfo);
            personnel::Attendance().AddDepartment(added.dwID, added.szGroupInfo);
        }
        return 1;
    } catch (...) {
        return 2;
    }
}

int CGroupInfoMngControl::DeleteGroup(int index)
{
    try {
        std::lock_guard lock(m_lock);
        if (index < 0 || index >= static_cast<int>(m_groups.size())) return 0;
        const _stGroupItem group = m_groups[index];
        char utf8[64] = {};
        CopyToField(utf8, sizeof utf8, FieldText(group.szGroupInfo, sizeof group.szGroupInfo));
        CRedundance::TextToUTF8(utf8);
        if (Store()->IsGroupInUse(utf8) != 0) return 114;
        CRedundance::WriteSystemLog(LANG_KEY("Delete department", "SYSTEM LOG"), LOG_DELETE_DEPARTMENT, 0, 0);
        int rc = Store()->DeleteGroupItem(group.dwID);
        if (rc != 1) return rc;
        personnel::Attendance().DeleteDepartment(group.dwID);
        m_groups.erase(m_groups.begin() + index);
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

int CGroupInfoMngControl::Page(int first, int perPage, std::vector<_stGroupItem>& rows)
{
    std::lock_guard lock(m_lock);
    for (int i = first; i < first + perPage && i < static_cast<int>(m_groups.size()); ++i) rows.push_back(m_groups[i]);
    return 1;
}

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
