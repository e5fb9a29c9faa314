/*
 * Keeps a copy of the main controller's terminals and stores one access type for the selected
 * ones. Each refill replaces the whole copy with the main controller's list, so no row is patched
 * in place. Terminal events refill the copy and then notify the page, while applying a type writes
 * the store first and reloads the lists afterwards.
 */
#include "device/AccessInfoMngControl.h"

#include <exception>

#include "device/OrvantisMngPlateformControl.h"
#include "platform/text/Language.h"
#include "platform/win/Log.h"
#include "store/Redundance.h"

namespace {
std::vector<_stDeviceInfo> KnownDevices()
{
    std::vector<_stDeviceInfo> devices;
    COrvantisMngPlateformControl::Active()->GetDeviceList(devices);
    return devices;
}
}  // namespace

void CAccessInfoMngControl::ResetDevices()
{
    std::vector<_stDeviceInfo> devices = KnownDevices();
    WithItems([&](std::vector<_stDeviceInfo>& list, std::vector<int32_t>& selected) {
        list = std::move(devices);
        selected.clear();
    });
}

void CAccessInfoMngControl::ReloadDevices()
{
    SetItems(KnownDevices());
}

int CAccessInfoMngControl::ApplyAccessType(int accessType)
{
    try {
        // A copy of the selected rows is used from here on, so ticks made during the store write
        // don't change what is applied. With 5 and 7 applied and 9 ticked meanwhile, 9 alone stays
        // selected.
        std::vector<_stDeviceInfo> selected = SelectedItems();
        if (selected.empty()) return 2;
        if (CDataBaseOperation::GetInstance()->UpdateDeviceAccessType(selected, accessType) != 1) return 2;
        WithItems([&](std::vector<_stDeviceInfo>&, std::vector<int32_t>& keys) {
            // Only what was applied leaves the selection (a box ticked meanwhile stays ticked).
            for (const _stDeviceInfo& d : selected) std::erase(keys, d.dwDeviceID);
        });
        CRedundance::WriteSystemLog(LANG_KEY("Device access settings", "SYSTEM LOG"), LOG_DEVICE_ACCESS_SETTINGS, 0, 0);
        COrvantisMngPlateformControl* link = COrvantisMngPlateformControl::Active();
        link->ReloadDevices();  // the online entries take their stored types too
        ReloadDevices();
        link->Services().HomePage().ReloadOnlineDevices();
        return 1;
    } catch (const std::exception& e) {
        plat::Log("the access type could not be applied: %s", e.what());
        return 2;
    }
}

// The entry is not used: the whole list is read again, so a repeated report cannot add a second
// row.
void CAccessInfoMngControl::AddDevice(_stDeviceInfo)
{
    ReloadDevices();
    NotifyListChanged();
}

void CAccessInfoMngControl::OnDeviceListChanged(bool)
{
    ReloadDevices();
    NotifyListChanged();
}
