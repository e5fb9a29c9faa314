/*
 * Defines the CDeviceInfoMngDlg constructor, defaulted outside the class declaration.
 */
#include "device/DeviceInfoMngDlg.h"

CDeviceInfoMngDlg::CDeviceInfoMngDlg() = default;
