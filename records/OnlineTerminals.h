#pragma once
// The online terminals a page's controller follows, in the order they came online. A status report
// of 1 appends the terminal (a repeated report of a listed session replaces its entry in place); 0
// removes the session's entry, or else the first entry with the terminal's id. Returns whether the
// list changed; any other status changes nothing. The caller holds its own lock.
#include <vector>

#include "platform/orvantis/OrvantisTypes.h"

inline bool FollowDeviceStatus(std::vector<_stDeviceInfo>& list, int status, const _stDeviceInfo& terminal)
{
    auto session = list.begin();
    while (session != list.end() && !(session->hHandle == terminal.hHandle && session->dwDeviceID == terminal.dwDeviceID))
        ++session;
    if (status == 1) {
        if (session != list.end()) *session = terminal;
        else list.push_back(terminal);
        return true;
    }
    if (status != 0) return false;
    if (session == list.end())
        for (session = list.begin(); session != list.end() && session->dwDeviceID != terminal.dwDeviceID; ++session) {
        }
    if (session == list.end()) return false;
    list.erase(session);
    return true;
}
