#pragma once
// The QApplication of a GUI test executable, created on first use (tests run offscreen).
#include <QApplication>
#include <QElapsedTimer>

inline QApplication* TestApp()
{
    static int argc = 1;
    static char arg0[] = "orv-test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Processes pending events (posted messages, queued calls) until pred holds or timeoutMs passes. The
// default is generous: a loaded machine (a CI run, parallel builds) must not fail a wait that succeeds.
template <class Pred>
bool PumpUntil(Pred pred, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
