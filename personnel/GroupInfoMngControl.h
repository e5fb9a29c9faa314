#pragma once
// Departments: the department list controller and the editor's name test.
//
// CGroupInfoMngControl keeps the live departments in memory, in the store's order, with their names in
// ANSI; it is also the department source of other parts (GetGroupList, from any thread). The list is
// read at the page's creation and after every add; a delete removes the entry in place. Its page
// queries read that list, never the table. One mutex guards the list, and is never held over the
// databases' work (a delete may wait seconds for a busy attendance database, and the list is read
// meanwhile); the page runs one delete at a time.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/ListControl.h"

class CGroupInfoMngControl : public ui::ListControl<_stGroupItem, uint32_t>, public TSingleton<CGroupInfoMngControl> {
public:
    void ReloadGroupList();
    // Appends the live departments as the store holds them now (names ANSI, in the list's order),
    // whatever this list holds: for those who must see a department added elsewhere (platform-data)
    // since the page read its list. The store's result.
    static int QueryStoredGroups(std::vector<_stGroupItem>& groups);
    // 1 added in the platform's and the attendance database, 2 added in neither, 3 a live department has
    // this name already (added since the list was read; nothing written) (personnel::AddDepartment);
    // the list is not reread (the page does it).
    int AddGroup(const char* name);
    // 1 deleted, 114 a live person uses it, GROUP_KEPT_BY_ATTENDANCE the attendance database refused
    // the delete (kept in both), 0 index out of range, else the store's result. A delete that was
    // tried logs its outcome: "Delete department", or a failed delete.
    enum { GROUP_KEPT_BY_ATTENDANCE = 3 };
    int DeleteGroup(int index);
    void GetGroupList(std::vector<_stGroupItem>& groups) const;
    int GetItemCount() override;  // the number of departments

protected:
    int Count(int& total) override;
    int Page(int first, int perPage, std::vector<_stGroupItem>& rows) override;  // the page display
    uint32_t KeyOf(const _stGroupItem& group) const override { return group.dwID; }

private:
    mutable std::mutex m_lock;
    std::vector<_stGroupItem> m_groups;
};

class CSetupGroupControl : public TSingleton<CSetupGroupControl> {
public:
    virtual ~CSetupGroupControl() = default;
    // 1 when a department has exactly this name (bytes compared, case counts), else 0.
    int IsGroupNameUsed(const char* name);
};
