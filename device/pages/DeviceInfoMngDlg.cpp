#include "device/pages/DeviceInfoMngDlg.h"

CDeviceInfoMngDlg::CDeviceInfoMngDlg() = default;
