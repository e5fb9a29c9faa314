#pragma once
// CTopSearchControl: the lists of the advanced search dialog (records/TopSearchDlg.h), read on a
// worker after the dialog is shown: the department names and the known terminals, in list order.
//
// Threads: StartFillLists on the UI thread; the worker reads the store and the main controller and
// hands one copy of both lists to the function given, on the worker. The dialog posts that copy to
// itself guarded by a QPointer, so a dialog closed before the worker ends is never touched.
#include <functional>
#include <string>
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"
#include "platform/win/Singleton.h"

class CTopSearchControl : public TSingleton<CTopSearchControl> {
public:
    struct Lists {
        std::vector<std::string> departments;  // ANSI
        std::vector<_stDeviceInfo> terminals;
    };
    // Reads both lists on the calling thread.
    static Lists ReadLists();
    // Starts a worker that reads them and calls done with them; false when it could not start.
    bool StartFillLists(std::function<void(Lists)> done);
};
