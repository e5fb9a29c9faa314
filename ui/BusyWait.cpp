/*
 * Runs a blocking call on a worker while a local event loop keeps the UI thread going. The
 * worker's last step posts the result back to the UI thread, which stores it, sets the done flag
 * and ends the loop.
 */
#include "ui/BusyWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/post/Post.h"
#include "platform/win/Log.h"
#include "platform/win/Workers.h"

namespace ui {

int RunBusy(QWidget* owner, const std::string& name, std::function<int()> work, int failed)
{
    struct State {
        int result = 0;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    state->result = failed;
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    QPointer<QWidget> window = owner ? owner->window() : nullptr;
    // Remembered so that a window that was disabled before the call stays disabled after it.
    const bool wasEnabled = window && window->isEnabled();
    if (window) window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool started = plat::StartWorker(name, [state, guard, work = std::move(work), name, failed] {
        int result = failed;
        try {
            result = work();
        } catch (const std::exception& e) {
            plat::Log("%s: %s", name.c_str(), e.what());
        } catch (...) {
            plat::Log("%s: failed", name.c_str());
        }
        plat::RunOnUi(guard, [state, guard, result] {
            state->result = result;
            state->done = true;
            if (guard) guard->quit();
        });
    });
    // The done flag decides when the wait is over; a return from exec alone does not end it.
    if (started)
        while (!state->done) loop.exec();
    QApplication::restoreOverrideCursor();
    if (window && wasEnabled) window->setEnabled(true);
    return state->result;
}

}  // namespace ui
