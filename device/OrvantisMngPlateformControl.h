#pragma once
// Main controller: the terminal-library link, the online and known terminal lists and the timer jobs.
// This first version holds the start-up and shutdown entry points the main window calls; the link
// itself comes with the device subsystem.
//
// Threads: Init, Close and HandleTimer run on the UI thread. The closing flag is read by callbacks on
// any thread: once set, callbacks do nothing.
#include <atomic>

#include "platform/win/Singleton.h"

class COrvantisMngPlateformControl : public TSingleton<COrvantisMngPlateformControl> {
public:
    // Opens the platform's stores, chooses the language of the texts and loads the terminal list.
    // Returns 1.
    int Init();
    // Stops the terminal link and waits until its callbacks have drained.
    void StopLink();
    // Empties the lists and closes the platform databases.
    void Close();
    // The timer jobs: every timer id the main window receives.
    void HandleTimer(int timerId);

    void SetClosing(bool closing) { m_bClosing = closing; }
    bool IsClosing() const { return m_bClosing; }

    // Worker entry of the terminal-library start-up.
    static unsigned InitSdkThreadProc(void* control);

    std::atomic<bool> m_bClosing{false};
    bool m_bClosed = false;
    int m_nLastTimerId = 0;  // the last timer handled
    int m_nTimerCalls = 0;
};
