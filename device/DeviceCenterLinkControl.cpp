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
                return d.hHandle == entry.hHandle || d.dwDeviceID == entry.dwDeviceID;
            });
            list.push_back(entry);
        } else if (status == 0) {
            // The report of a session that a newer one of its terminal has replaced leaves the newer row.
            for (auto it = list.begin(); it != list.end(); ++it) {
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

int CDeviceCenterLinkControl::SaveCenterLink(const _stCenterLink* address)
{
    if (!address) return 2;
    try {
        CRedundance::WriteSystemLog(LANG_KEY("Configuration center connection", "SYSTEM LOG"), LOG_CENTER_CONNECTION,
                                    0, 0);
        return CDataBaseOperation::GetInstance()->SaveCenterLink(*address);
    } catch (const std::exception& e) {
        plat::Log("saving the centre address failed: %s", e.what());
        return 2;
    }
}

void CSetupLocalConfigControl::QueryCenterLink(_stCenterLink* out)
{
    if (!out) return;
    try {
        CDataBaseOperation::GetInstance()->QueryCenterLink(*out);
    } catch (const std::exception& e) {
        plat::Log("reading the centre address failed: %s", e.what());
    }
}
