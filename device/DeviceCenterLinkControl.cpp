/*
 * Mirrors the terminals that are online and passes the platform's listening address between its
 * dialogs and the store. Status reports change single rows, a reload replaces them all from the
 * main controller, and both end by notifying the page. The address calls turn an exception into a
 * failed answer, so their callers have one kind of result to check.
 */
#include "device/DeviceCenterLinkControl.h"

#include <exception>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

void CDeviceCenterLinkControl::OnDeviceStatus(int status, _stDeviceInfo entry)
{
    WithItems([&](std::vector<_stDeviceInfo>& list, auto&) {
        if (status == 1) {
            // One row per connected terminal: a repeated report replaces the row of its session or terminal.
            std::erase_if(list, [&](const _stDeviceInfo& d) {
                // Either match drops a row, so a handle reused by another terminal leaves no stale
                // row behind.
                return d.hHandle == entry.hHandle || d.dwDeviceID == entry.dwDeviceID;
            });
            list.push_back(entry);
        } else if (status == 0) {
            // The report of a session that a newer one of its terminal has replaced leaves the newer row.
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Both must match. If terminal 5 reconnects and its handle goes from A to B, the
                // late offline report for A finds only the row with B and removes nothing.
                if (it->dwDeviceID == entry.dwDeviceID && it->hHandle == entry.hHandle) {
                    list.erase(it);
                    break;
                }
            }
        }
    });
    NotifyListChanged();
}

void CDeviceCenterLinkControl::ReloadDevices()
{
    std::vector<_stDeviceInfo> online;
    COrvantisMngPlateformControl::Active()->GetOnlineDeviceList(online);
    SetItems(std::move(online));
    NotifyListChanged();
}

store::AsReadAnswer CDeviceCenterLinkControl::WriteCenterLink(const _stCenterLink& edited, const _stCenterLink& shown,
                                                              const std::string& asRead)
{
    try {
        const store::AsReadAnswer written = CDataBaseOperation::GetInstance()->WriteCenterLink(edited, shown, asRead);
        // The log line is written only for an address that was really stored, not for a refused or
        // failed write.
        if (written.Ok())
            CRedundance::WriteSystemLog(LANG_KEY("Configuration center connection", "SYSTEM LOG"), LOG_CENTER_CONNECTION,
                                        0, 0);
        return written;
    } catch (const std::exception& e) {
        plat::Log("saving the centre address failed: %s", e.what());
        return store::AsReadAnswer::Failed(SQLITE_ERROR);
    }
}

store::AsReadAnswer CSetupLocalConfigControl::ReadCenterLink(_stCenterLink& out, std::string& stamp)
{
    try {
        return CDataBaseOperation::GetInstance()->ReadCenterLink(out, stamp);
    } catch (const std::exception& e) {
        plat::Log("reading the centre address failed: %s", e.what());
        return store::AsReadAnswer::Failed(SQLITE_ERROR);
    }
}
