#include "app/LinkWiring.h"

#include <string>

#include "app/PersonnelLinks.h"
#include "attendance/db/AttPassPunch.h"
#include "device/AccessInfoMngControl.h"
#include "device/OrvantisMngPlateformControl.h"
#include "platform/post/Post.h"
#include "records/StoreFailureTip.h"
#include "records/VideoPlayBackMngControl.h"
#include "records/VideoRealTimeMngControl.h"
#include "records/core/FirstPageInfoControl.h"
#include "records/core/RecordInfoMngControl.h"
#include "records/core/RecordServices.h"
#include "records/core/SnapInfoMngControl.h"
#include "records/core/TopSearchControl.h"
#include "records/core/VisitorRecordMngControl.h"
#include "store/WriteFailures.h"
#include "system/core/LogInfoMngControl.h"
#include "system/core/DataClearanceControl.h"
#include "system/core/SystemParamControl.h"
#include "ui/MessageBoxes.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"

void InstallLinkServices(COrvantisMngPlateformControl& control)
{
    CDeviceLinkServices& services = control.Services();
    // Records: every live pass counted on the home page; passes and snapshots stored with their
    // pictures.
    services.SetHomePage(CFirstPageInfoControl::GetInstance());
    static CRecordServices& records = *new CRecordServices;  // never destroyed: the link calls them to the end
    services.SetRecords(&records);
    // Attendance: every stored pass of a known person gives a punch.
    static CAttPassPunch& punch = *new CAttPassPunch;
    services.SetPassStored(&punch);
    // Personnel: persons that terminals report are saved as staff.
    app::InstallPersonnelServices(control);
    // System: the log page's terminal chooser follows the known terminals.
    services.AddDeviceListFollower(TSingleton<CLogInfoMngControl>::GetInstance());
    // The record and snapshot pages' terminal choosers and the terminal names on their cards.
    services.AddDeviceListFollower(TSingleton<CRecordInfoMngControl>::GetInstance());
    services.AddDeviceListFollower(TSingleton<CVisitorRecordMngControl>::GetInstance());
    services.AddDeviceListFollower(TSingleton<CSnapInfoMngControl>::GetInstance());
    // The advanced search dialog's terminal list, while it is open (closed, the changes are let pass).
    services.AddDeviceListFollower(CTopSearchControl::GetInstance());
    // The entrance and exit page lists every known terminal: a new or renamed one shows at once.
    services.AddDeviceListFollower(CAccessInfoMngControl::GetInstance());
    // Live video and playback: their terminal lists follow the status reports.
    services.SetLiveVideo(TSingleton<CVideoRealTimeMngControl>::GetInstance());
    services.SetPlayback(TSingleton<CVideoPlayBackMngControl>::GetInstance());
    // System: record synchronisation pulls through this link and keeps the watermarks.
    CSystemParamControl::GetInstance()->Attach(&control);
    // Data clearance: it stops this link first, and clears the attendance rows of its kinds.
    CDataClearanceControl::Hooks clearance;
    clearance.stopLink = [&control] { control.StopLink(); };
    clearance.deleteAllDepartments = [] {
        const int rc = CAttDepartmentMng::GetInstance()->DeleteAllDepartments();
        return rc == 0 || rc == -1;  // -1: there was none
    };
    clearance.clearAttendanceRecordsAndUsers = [] { return CVXAttendanceDB::GetInstance()->ClearAttendanceRecordsAndUsers() == 0; };
    clearance.clearAttendanceRecords = [] { return CVXAttendanceDB::GetInstance()->ClearAttendanceRecords() == 0; };
    CDataClearanceControl::GetInstance()->SetHooks(std::move(clearance));
    // A terminal event that could not be stored is shown to the operator once per cause.
    store::SetWriteFailureNotifier([](const std::string& file, const std::string& message, store::RefusedEvents refused) {
        plat::RunOnUi(nullptr, [file, message, refused] { ShowStoreFailure(file, message, refused); });
    });
    // A centre address the link cannot listen on is told at once: no terminal can reach the platform.
    control.SetListenFailureNotifier([](const std::string& text) {
        plat::RunOnUi(nullptr, [text] { ShowTextBox(nullptr, text); });
    });
}
