#pragma once
// CPersonInfoWndControl: what the person editor offers for choice. The terminals online when the
// editor opens (the rows of its target list, six to a page), the terminals chosen as targets of the
// save (identified by dwDeviceID, in the order chosen), the departments (the store's, read when the
// editor opens, so that one added beside the running platform is offered) and the cameras. After the
// editor closes with OK, the page that opened it takes the targets (GetSelectedDevices) for the save.
//
// Order at opening: the online list is copied and the targets emptied on the UI thread, departments
// and cameras are loaded on a worker (StartLoad), and only then does the editor choose a stored
// department (the lists-loaded callback).
//
// Threads: one mutex guards the three lists; any thread may call. The callbacks are called without it
// held, on the thread that loads (the load worker for departments and cameras, the caller of
// ShowDevicePage for terminal rows); they copy what they are handed and post it to the editor.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/MyControl.h"

class CPersonInfoWndControl : public CMyControl, public TSingleton<CPersonInfoWndControl> {
public:
    static constexpr int kRowsPerPage = 6;

    struct Callbacks {
        void (*departmentCount)(int count) = nullptr;
        void (*cameraCount)(int count) = nullptr;
        void (*departmentName)(const char* name) = nullptr;  // ANSI
        void (*cameraName)(const char* name) = nullptr;      // ANSI
        void (*terminalRow)(int row, const char* name) = nullptr;  // row 0..5 of the current page
        void (*listsLoaded)() = nullptr;  // after the last department and camera
    };
    void SetCallbacks(const Callbacks& callbacks);

    CPersonInfoWndControl() = default;
    ~CPersonInfoWndControl() override;

    // CMyControl over the online terminals (indexes are positions in the online list).
    int IsItemValid(int index) override;
    int GetItemCount() override;
    int SelectItem(int index) override;    // appends that terminal to the targets (no duplicate check)
    int UnselectItem(int index) override;  // removes the first target with that terminal's id
    int IsItemSelected(int index) override;

    // Copies the online terminals of the terminal link.
    void LoadOnlineDevices();
    // Loads departments and cameras on a worker (LoadThreadProc); WaitLoad waits for every load started.
    bool StartLoad();
    void WaitLoad();
    static unsigned LoadThreadProc(void* control);
    void LoadLists();
    void LoadDepartments();
    void LoadCameras();

    int SelectAll();    // the targets become every online terminal, in online order
    int UnselectAll();
    int AreAllSelected();  // 1 also with no terminal online
    // The terminal-row callback for online terminals first .. first + 5 that exist.
    void ShowDevicePage(int first);
    // Position of the first department named exactly so (bytes); 0 when none or no department.
    int FindDepartmentIndex(const char* name);
    int DepartmentCount();
    // The targets become the online terminals (online order) whose id is listed; others are dropped.
    void SelectDevicesById(const std::vector<int>& ids);
    void GetSelectedDevices(std::vector<_stDeviceInfo>& out);
    // The capture index of the camera at a position of the camera list (0 when there is none).
    int CameraIndex(int position);
    // Empties the online list, the targets and the departments (the editor's end).
    void ClearLists();

private:
    Callbacks Registered();

    std::mutex m_lock;
    std::vector<_stDeviceInfo> m_vecOnline;
    std::vector<_stDeviceInfo> m_vecTargets;
    std::vector<_stGroupItem> m_vecGroups;
    std::vector<int> m_vecCameraIndexes;
    Callbacks m_callbacks;

    std::mutex m_loadLock;
    std::condition_variable m_loadDone;
    int m_nLoadsRunning = 0;
};
