#pragma once
// CDeviceCenterLinkControl: the centre-link page's copy of the terminals connected to the platform
// as their centre; follows the main controller's status reports and writes the platform's own
// listening address. CSetupLocalConfigControl reads that address for the configuration dialog. The
// address is a stored record its dialog edits (store/AsRead.h): read with its stamp, written as read.
//
// The page reads the copy through its queries (a ui::MemoryListControl); every status report and
// every reload asks the page to show it again (the changed callback). The page has no selection.
//
// Threads: status reports arrive on the terminal library's threads, the page's calls on the UI
// thread. The copy sits under the list lock, which is never held while the main controller is asked
// for its list or while a page callback runs.
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"
#include "store/DataBaseOperation.h"
#include "ui/core/MemoryListControl.h"

class CDeviceCenterLinkControl : public ui::MemoryListControl<_stDeviceInfo, void*>,
                                 public TSingleton<CDeviceCenterLinkControl> {
public:
    CDeviceCenterLinkControl() = default;
    ~CDeviceCenterLinkControl() override { WaitIdle(); }

    // 1 online (replaces an entry of the same handle or terminal), 0 offline (erases the entry of
    // that session); then the page is told, whatever the status.
    void OnDeviceStatus(int status, _stDeviceInfo entry);
    // The list again from the main controller's online terminals.
    void ReloadDevices();
    // The address as edited (shown: as the dialog was given it, read with the stamp asRead; an empty
    // stamp: none was stored), stored only while it is stored as read, then the log line (type 4).
    store::AsReadAnswer WriteCenterLink(const _stCenterLink& edited, const _stCenterLink& shown, const std::string& asRead);

    // A copy of the list.
    std::vector<_stDeviceInfo> Devices() const { return Items(); }

protected:
    void* KeyOf(const _stDeviceInfo& device) const override { return device.hHandle; }
};

class CSetupLocalConfigControl : public TSingleton<CSetupLocalConfigControl> {
public:
    virtual ~CSetupLocalConfigControl() = default;
    // The stored listening address and its stamp: kDone, kGone (none stored: out empty, the stamp
    // empty) or kFailed.
    store::AsReadAnswer ReadCenterLink(_stCenterLink& out, std::string& stamp);
};
