#pragma once
// CDeviceCenterLinkControl: the centre-link page's copy of the terminals connected to the platform
// as their centre; follows the main controller's status reports and saves the platform's own
// listening address. CSetupLocalConfigControl reads that address for the configuration dialog.
//
// Threads: status reports arrive on the terminal library's threads, the page's calls on the UI
// thread. m_lock guards the list; the list-changed and row callbacks run on the calling thread while
// it is held (they must copy what they need and hand it to the UI thread). Lock order: this
// controller, then the main controller (ReloadDevices copies its list under this lock).
#include <mutex>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/MyControl.h"

class CDeviceCenterLinkControl : public TSingleton<CDeviceCenterLinkControl>, public CMyControl {
public:
    using ListChangedCallback = void (*)();
    static constexpr unsigned kRowsPerPage = 16;

    CDeviceCenterLinkControl() = default;
    ~CDeviceCenterLinkControl() override = default;

    int IsItemValid(int) override { return 1; }
    int GetSelectedCount() override { return 0; }
    int GetItemCount() override;
    int SelectItem(int) override { return 1; }
    int UnselectItem(int) override { return 1; }
    int IsItemSelected(int) override { return 1; }

    // 1 online (replaces an entry of the same handle or terminal), 0 offline (erases the entry of
    // the terminal id); then the list-changed callback, whatever the status.
    void OnDeviceStatus(int status, _stDeviceInfo entry);
    // The list again from the main controller's online terminals.
    void ReloadDevices();
    // Rows first..first+15 to the row callback (row, item number, entry).
    void ShowPage(unsigned first);
    // Writes the log line (type 4), then stores the address: 1 saved, 2 failed.
    int SaveCenterLink(const _stCenterLink* address);

    void SetListChangedCallback(ListChangedCallback cb);
    void SetRowCallback(PageRowCallback cb);
    // A copy of the list (tests, pages).
    std::vector<_stDeviceInfo> Devices();

private:
    std::recursive_mutex m_lock;
    std::vector<_stDeviceInfo> m_vecDevices;
    ListChangedCallback m_pfnListChanged = nullptr;
    PageRowCallback m_pfnRow = nullptr;
};

class CSetupLocalConfigControl : public TSingleton<CSetupLocalConfigControl> {
public:
    virtual ~CSetupLocalConfigControl() = default;
    // The stored listening address into out; out untouched when none is stored.
    void QueryCenterLink(_stCenterLink* out);
};
