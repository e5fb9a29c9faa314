#include "app/LinkWiring.h"

#include "app/PersonnelLinks.h"
#include "attendance/db/AttPassPunch.h"
#include "device/AccessInfoMngControl.h"
#include "device/OrvantisMngPlateformControl.h"
#include "records/VideoPlayBackMngControl.h"
#include "records/VideoRealTimeMngControl.h"
#include "system/core/LogInfoMngControl.h"

void InstallLinkServices(COrvantisMngPlateformControl& control)
{
    CDeviceLinkServices& services = control.Services();
    // Attendance: every stored pass of a known person gives a punch.
    static CAttPassPunch punch;
    services.SetPassStored(&punch);
    // Personnel: persons that terminals report are saved as staff.
    app::InstallPersonnelServices(control);
    // System: the log page's terminal chooser follows the known terminals.
    services.AddDeviceListFollower(TSingleton<CLogInfoMngControl>::GetInstance());
    // The entrance and exit page lists every known terminal: a new or renamed one shows at once.
    services.AddDeviceListFollower(CAccessInfoMngControl::GetInstance());
    // Live video and playback: their terminal lists follow the status reports.
    services.SetLiveVideo(TSingleton<CVideoRealTimeMngControl>::GetInstance());
    services.SetPlayback(TSingleton<CVideoPlayBackMngControl>::GetInstance());
}
