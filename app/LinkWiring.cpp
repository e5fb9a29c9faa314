#include "app/LinkWiring.h"

#include "attendance/db/AttPassPunch.h"
#include "device/AccessInfoMngControl.h"
#include "device/OrvantisMngPlateformControl.h"

void InstallLinkServices(COrvantisMngPlateformControl& control)
{
    CDeviceLinkServices& services = control.Services();
    // Attendance: every stored pass of a known person gives a punch.
    static CAttPassPunch punch;
    services.SetPassStored(&punch);
    // The entrance and exit page lists every known terminal: a new or renamed one shows at once.
    services.AddDeviceListFollower(CAccessInfoMngControl::GetInstance());
}
