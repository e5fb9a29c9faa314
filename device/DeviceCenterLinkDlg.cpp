/*
 * Builds the dialog from its members' own defaults, nothing more.
 */
#include "device/DeviceCenterLinkDlg.h"

CDeviceCenterLinkDlg::CDeviceCenterLinkDlg() = default;
