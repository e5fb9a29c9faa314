#include "system/DataClearanceDlg.h"

CDataClearanceDlg::CDataClearanceDlg() = default;
