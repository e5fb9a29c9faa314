/*
 * Builds the dialog from its members' own defaults, nothing more.
 */
#include "device/AccessInfoMngDlg.h"

CAccessInfoMngDlg::CAccessInfoMngDlg() = default;
