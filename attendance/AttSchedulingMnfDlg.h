#pragma once
// Schedule page (page code 704000).
// Reached through TSingleton<CAttSchedulingMnfDlg>::GetInstance; created once by the main window as a hidden child.
#include "platform/win/Window.h"

class CAttSchedulingMnfDlg : public plat::Window {
public:
    enum { IDD = 707 };
    CAttSchedulingMnfDlg();

    // Fills the weekday detail grid from the schedule at that index of the schedule list; an index out
    // of range shows nothing.
    void ShowScheduleDays(int scheduleIndex);
    int m_nSelectedSchedule = -1;  // index of the schedule selected in the list
    int m_nShownSchedule = -1;     // schedule whose days the grid shows
};
