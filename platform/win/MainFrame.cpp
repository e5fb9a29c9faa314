/*
 * Defines the global pointer to the main window, initially null.
 */
#include "platform/win/MainFrame.h"

CMainFrame* g_pMainDlg = nullptr;
