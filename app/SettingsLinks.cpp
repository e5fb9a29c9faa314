/*
 * Gives the platform settings window two callbacks that pass a saved row on to the singletons that
 * use it. They capture nothing and look each receiver up when they run, not when they are
 * installed.
 */
#include "app/SettingsLinks.h"

#include <utility>

#include "device/OrvantisMngPlateformControl.h"
#include "records/FirstPageInfoDlg.h"
#include "records/RecordInfoMngDlg.h"
#include "records/SnapInfoMngDlg.h"
#include "records/VisitorRecordMngDlg.h"
#include "records/core/FirstPageInfoControl.h"
#include "system/SystemParamDlg.h"

namespace app {

void LinkSettingsPages()
{
    CSystemParamDlg::Services services;
    services.applyRules = [](const _stFPUpdate& rules) {
        TSingleton<CFirstPageInfoControl>::GetInstance()->ApplyUpdateRules(rules);
    };
    services.applySysParam = [](const _stSysParam& param) {
        TSingleton<CFirstPageInfoDlg>::GetInstance()->ApplySysParam(param);
        // Active() is asked on every save, so the switch reaches the link control that is active
        // then.
        COrvantisMngPlateformControl::Active()->SetTemperatureCheck(param.dwbTEnable);
        TSingleton<CRecordInfoMngDlg>::GetInstance()->ApplySysParam(param);
        TSingleton<CSnapInfoMngDlg>::GetInstance()->ApplySysParam(param);
        TSingleton<CVisitorRecordMngDlg>::GetInstance()->ApplySysParam(param);
    };
    TSingleton<CSystemParamDlg>::GetInstance()->SetServices(std::move(services));
}

}  // namespace app
