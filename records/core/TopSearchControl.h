#pragma once
// CTopSearchControl: the lists of the advanced search dialog (records/TopSearchDlg.h): the department
// names, read on a worker after the dialog is shown, and its own copy of the known terminals
// (device::KnownTerminals), read again as the dialog opens and kept current by the terminal link
// while the dialog follows it (IDeviceListFollower): a terminal that comes online meanwhile is
// appended to the dialog's list. With no dialog open the link's changes are let pass, so the list is
// not read from the link for nobody.
//
// Threads: StartFillLists on the UI thread; the worker reads the departments and the known terminals
// again (announced through the terminals' callbacks) and hands one copy of the department list to
// the function given, on the worker. The dialog posts that copy to itself guarded by a QPointer, so a
// dialog closed before the worker ends is never touched. AddDevice and OnDeviceListChanged come on
// the terminal link's threads.
#include <functional>
#include <string>
#include <vector>

#include "device/DeviceLinkServices.h"
#include "device/KnownTerminals.h"
#include "platform/win/Singleton.h"

class CTopSearchControl : public TSingleton<CTopSearchControl>, public IDeviceListFollower {
public:
    struct Lists {
        std::vector<std::string> departments;  // ANSI
    };
    // Reads the department list on the calling thread.
    static Lists ReadLists();
    // Starts a worker that reads the terminals again, then the departments, and calls done with them;
    // false when it could not start.
    bool StartFillLists(std::function<void(Lists)> done);

    device::KnownTerminals& Terminals() { return m_terminals; }
    void AddDevice(_stDeviceInfo entry) override
    {
        if (m_terminals.Followed()) m_terminals.Add(entry);
    }
    void OnDeviceListChanged(bool) override
    {
        if (m_terminals.Followed()) m_terminals.Load();
    }

private:
    device::KnownTerminals m_terminals;
};
