/*
 * Holds the person editor's choices under m_lock: the online terminals, the chosen targets, the
 * departments and the camera indexes. Terminals are copied on the caller's thread, departments and
 * cameras on a worker; each of the two worker steps stores its list first and then reports it
 * through a copy of the callbacks, with the lock released. A second lock counts the running loads,
 * so that WaitLoad can wait without holding up the lists.
 */
#include "personnel/PersonInfoWndControl.h"

#include <algorithm>
#include <string>

#include "device/OrvantisMngPlateformControl.h"
#include "personnel/Cameras.h"
#include "personnel/GroupInfoMngControl.h"
#include "platform/text/Text.h"
#include "platform/win/Workers.h"

// The worker works through a bare pointer to this object, so the object has to outlast it.
CPersonInfoWndControl::~CPersonInfoWndControl() { WaitLoad(); }

void CPersonInfoWndControl::SetCallbacks(const Callbacks& callbacks)
{
    std::lock_guard lock(m_lock);
    m_callbacks = callbacks;
}

// Hands out a copy, so that the callbacks run without m_lock; one that called back into this class
// under it would deadlock.
CPersonInfoWndControl::Callbacks CPersonInfoWndControl::Registered()
{
    std::lock_guard lock(m_lock);
    return m_callbacks;
}

int CPersonInfoWndControl::IsItemValid(int index)
{
    std::lock_guard lock(m_lock);
    // As unsigned, a negative index becomes huge (-1 turns into 4294967295), so one comparison
    // covers both ends.
    return static_cast<unsigned>(index) < m_vecOnline.size() ? 1 : 0;
}

int CPersonInfoWndControl::GetItemCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_vecOnline.size());
}

int CPersonInfoWndControl::SelectItem(int index)
{
    std::lock_guard lock(m_lock);
    if (static_cast<unsigned>(index) >= m_vecOnline.size()) return 0;
    m_vecTargets.push_back(m_vecOnline[index]);
    return 1;
}

int CPersonInfoWndControl::UnselectItem(int index)
{
    std::lock_guard lock(m_lock);
    if (static_cast<unsigned>(index) >= m_vecOnline.size()) return 0;
    const int id = m_vecOnline[index].dwDeviceID;
    auto it = std::find_if(m_vecTargets.begin(), m_vecTargets.end(), [id](const _stDeviceInfo& d) { return d.dwDeviceID == id; });
    if (it == m_vecTargets.end()) return 0;
    // Removes one entry only; a terminal that was appended twice is still selected afterwards.
    m_vecTargets.erase(it);
    return 1;
}

int CPersonInfoWndControl::IsItemSelected(int index)
{
    std::lock_guard lock(m_lock);
    if (static_cast<unsigned>(index) >= m_vecOnline.size()) return 0;
    const int id = m_vecOnline[index].dwDeviceID;
    return std::any_of(m_vecTargets.begin(), m_vecTargets.end(), [id](const _stDeviceInfo& d) { return d.dwDeviceID == id; });
}

void CPersonInfoWndControl::LoadOnlineDevices()
{
    // Fetched into a local list first, so that m_lock is not held during the call to the terminal
    // link.
    std::vector<_stDeviceInfo> online;
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(online);
    std::lock_guard lock(m_lock);
    m_vecOnline = std::move(online);
}

bool CPersonInfoWndControl::StartLoad()
{
    {
        std::lock_guard lock(m_loadLock);
        // Counted before the worker starts; otherwise a WaitLoad right after StartLoad could see 0
        // and return too early.
        ++m_nLoadsRunning;
    }
    auto done = [this] {
        std::lock_guard lock(m_loadLock);
        --m_nLoadsRunning;
        // Notified under the lock, so that a waiter cannot go on and destroy the condition
        // variable before the call is through.
        m_loadDone.notify_all();
    };
    if (plat::StartWorker("editor lists", [this, done] {
            LoadThreadProc(this);
            done();
        }))
        return true;
    // No worker will take the count back, so it is done here; WaitLoad would otherwise never end.
    done();
    return false;
}

void CPersonInfoWndControl::WaitLoad()
{
    std::unique_lock lock(m_loadLock);
    m_loadDone.wait(lock, [this] { return m_nLoadsRunning == 0; });
}

unsigned CPersonInfoWndControl::LoadThreadProc(void* control)
{
    if (control) static_cast<CPersonInfoWndControl*>(control)->LoadLists();
    return 0;
}

void CPersonInfoWndControl::LoadLists()
{
    LoadDepartments();
    LoadCameras();
    if (auto loaded = Registered().listsLoaded) loaded();
}

void CPersonInfoWndControl::LoadDepartments()
{
    // The departments the store holds when the editor opens, not the department page's list, which
    // a department added beside the running platform (platform-data) is not in.
    std::vector<_stGroupItem> groups;
    CGroupInfoMngControl::QueryStoredGroups(groups);
    {
        std::lock_guard lock(m_lock);
        // A copy, because the names are read from the local list below, after the lock is gone.
        m_vecGroups = groups;
    }
    const Callbacks cb = Registered();
    if (cb.departmentCount) cb.departmentCount(static_cast<int>(groups.size()));
    if (cb.departmentName)
        for (const _stGroupItem& g : groups) cb.departmentName(FieldText(g.szGroupInfo, sizeof g.szGroupInfo).c_str());
}

void CPersonInfoWndControl::LoadCameras()
{
    const std::vector<personnel::CameraDevice> cameras = personnel::EnumerateCameras();
    {
        std::lock_guard lock(m_lock);
        m_vecCameraIndexes.clear();
        // Stored in the order in which the names are reported, so that a position in the editor's
        // camera list finds its index here.
        for (const personnel::CameraDevice& c : cameras) m_vecCameraIndexes.push_back(c.index);
    }
    const Callbacks cb = Registered();
    if (cb.cameraCount) cb.cameraCount(static_cast<int>(cameras.size()));
    if (cb.cameraName)
        for (const personnel::CameraDevice& c : cameras) cb.cameraName(ToAnsi(c.name).c_str());
}

int CPersonInfoWndControl::SelectAll()
{
    std::lock_guard lock(m_lock);
    m_vecTargets = m_vecOnline;
    return 1;
}

int CPersonInfoWndControl::UnselectAll()
{
    std::lock_guard lock(m_lock);
    m_vecTargets.clear();
    return 1;
}

// Goes by terminal id, so neither the order of the targets nor a duplicate among them matters.
int CPersonInfoWndControl::AreAllSelected()
{
    std::lock_guard lock(m_lock);
    for (const _stDeviceInfo& d : m_vecOnline)
        if (std::none_of(m_vecTargets.begin(), m_vecTargets.end(),
                         [&](const _stDeviceInfo& t) { return t.dwDeviceID == d.dwDeviceID; }))
            return 0;
    return 1;
}

// With 8 terminals online, first = 6 reports rows 0 and 1 only. Rows without a terminal get no
// call, so the caller clears the old names beforehand.
void CPersonInfoWndControl::ShowDevicePage(int first)
{
    std::vector<std::string> names;
    {
        std::lock_guard lock(m_lock);
        for (int i = std::max(first, 0); i < first + kRowsPerPage && i < static_cast<int>(m_vecOnline.size()); ++i)
            names.push_back(FieldText(m_vecOnline[i].szDeviceName, sizeof m_vecOnline[i].szDeviceName));
    }
    if (auto row = Registered().terminalRow)
        for (size_t r = 0; r < names.size(); ++r) row(static_cast<int>(r), names[r].c_str());
}

// The 0 for "not found" looks like a match at the first position; a caller that must tell them
// apart compares the name, as the editor's ChooseDepartment does.
int CPersonInfoWndControl::FindDepartmentIndex(const char* name)
{
    std::lock_guard lock(m_lock);
    const std::string wanted = name ? name : "";
    for (size_t i = 0; i < m_vecGroups.size(); ++i)
        if (FieldText(m_vecGroups[i].szGroupInfo, sizeof m_vecGroups[i].szGroupInfo) == wanted) return static_cast<int>(i);
    return 0;
}

int CPersonInfoWndControl::DepartmentCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_vecGroups.size());
}

void CPersonInfoWndControl::SelectDevicesById(const std::vector<int>& ids)
{
    std::lock_guard lock(m_lock);
    m_vecTargets.clear();
    for (const _stDeviceInfo& d : m_vecOnline)
        if (std::find(ids.begin(), ids.end(), d.dwDeviceID) != ids.end()) m_vecTargets.push_back(d);
}

// Appends to out and leaves what it already holds.
void CPersonInfoWndControl::GetSelectedDevices(std::vector<_stDeviceInfo>& out)
{
    std::lock_guard lock(m_lock);
    out.insert(out.end(), m_vecTargets.begin(), m_vecTargets.end());
}

int CPersonInfoWndControl::CameraIndex(int position)
{
    std::lock_guard lock(m_lock);
    return static_cast<unsigned>(position) < m_vecCameraIndexes.size() ? m_vecCameraIndexes[position] : 0;
}

// The camera indexes stay until the next LoadCameras replaces them.
void CPersonInfoWndControl::ClearLists()
{
    std::lock_guard lock(m_lock);
    m_vecOnline.clear();
    m_vecTargets.clear();
    m_vecGroups.clear();
}
