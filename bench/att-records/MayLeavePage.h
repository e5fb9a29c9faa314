#pragma once
// The record benchmarks' leave page: the department cache loaded, the range of May 2024, the page
// shown at the size of a full-HD main window's page area.
#include <QCoreApplication>

#include "attendance/AttAskForLeaveDlg.h"
#include "attendance/db/AttDepartmentMng.h"

namespace bench {

inline void ShowMayLeavePage(CAttAskForLeaveDlg& page)
{
    CAttDepartmentMng::GetInstance()->Load();
    g_AttStartDate = MakeAttTime(2024, 5, 1);
    g_AttEndDate = MakeAttTime(2024, 5, 31);
    page.EnsureInitialised();
    page.resize(1756, 906);
    page.show();
    QCoreApplication::processEvents();
}

}  // namespace bench
