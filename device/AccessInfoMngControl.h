#pragma once
// CAccessInfoMngControl: the controller of the entrance and exit page. It keeps a copy of every
// terminal the platform knows (the main controller's known list), the operator's selection of them
// (by terminal id) and applies an access type (0 none, 1 entrance, 2 exit) to the selected terminals
// in the store. The type lives in the platform only: no terminal is told.
//
// It follows the main controller as a terminal-list follower (installed by the program at start-up):
// a terminal seen for the first time, renamed or moved reloads the copy and asks the page to show
// the list again.
//
// Threads: the page's calls come from the UI thread, the follower's from the terminal library's
// threads, ApplyAccessType runs on the page's job worker. The copy and the selection sit under the
// list lock; the main controller's list is read before that lock is taken.
#include <cstdint>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "platform/win/Singleton.h"
#include "ui/core/MemoryListControl.h"

class CAccessInfoMngControl : public ui::MemoryListControl<_stDeviceInfo, int32_t>,
                              public IDeviceListFollower,
                              public TSingleton<CAccessInfoMngControl> {
public:
    ~CAccessInfoMngControl() override { WaitIdle(); }

    // The copy refilled from the main controller's known list; ResetDevices also empties the selection.
    void ResetDevices();
    void ReloadDevices();

    // The access type for the selected terminals: 1 stored (the selection is emptied, the log line
    // "Device access settings" written, the main controller's lists, this copy and the home page's
    // terminals reloaded), 2 failed (the selection stays).
    int ApplyAccessType(int accessType);

    // IDeviceListFollower: reload and tell the page.
    void AddDevice(_stDeviceInfo entry) override;
    void OnDeviceListChanged(bool namesChanged) override;

protected:
    int32_t KeyOf(const _stDeviceInfo& device) const override { return device.dwDeviceID; }
};
