#include "device/pages/DeviceCenterLinkDlg.h"

CDeviceCenterLinkDlg::CDeviceCenterLinkDlg() = default;
