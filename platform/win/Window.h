#pragma once
// Window services the pages and pop-ups are written against, on Qt Widgets.
//
// plat::Window is a QWidget with the shape of a classic dialog class:
//  - controls registered by numeric id (ids may repeat: Ctrl returns the first, Ctrls all);
//    Bind also sets the control's objectName to the id (tests find it with findChild) and its
//    "ctrlId" property (the id a control sends with its commands);
//  - handlers: OnInitDialog (once, from Create or DoModal), OnSize(W, H) (also for hidden windows,
//    at once, when MoveWindow changes the size), OnPaint(QPainter&), OnCommand(id, code) (from
//    controls through SendCommand or BindClicked), OnTimer(id), OnMessage(msg, w, l) (from PostMsg);
//  - timers by our own ids (SetTimer re-arms and replaces, KillTimer of an unknown id is harmless);
//  - a modal run (plat::DoModal) that EndDialog ends with IDOK / IDCANCEL.
//
// Threads: a Window and everything in this header belong to the UI thread. Workers hand copies of
// their data to the UI through PostMsg and RunOnUi (platform/post/Post.h), which any thread may call.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/post/Post.h"

class QAbstractButton;
class QEventLoop;
class QKeyEvent;
class QPainter;
class QTimer;

namespace plat {

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int BN_CLICKED = 0;

// Positions are computed in floating point and truncated toward zero.
inline int Trunc(double v) { return static_cast<int>(v); }

class Window : public QWidget {
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

    // Makes this window a hidden child of parent and runs OnInitDialog (once).
    void Create(QWidget* parent);
    // Runs OnInitDialog if it has not run yet.
    void EnsureInitialised();
    bool IsInitialised() const { return m_initialised; }

    // Controls by id.
    void Bind(int id, QWidget* control);
    // Bind, and the button's clicked signal becomes OnCommand(id, BN_CLICKED).
    void BindClicked(int id, QAbstractButton* button);
    QWidget* Control(int id) const;               // first control with the id, or nullptr
    std::vector<QWidget*> Controls(int id) const;  // every control with the id, in binding order
    template <class T>
    T* Ctrl(int id) const { return dynamic_cast<T*>(Control(id)); }

    // setGeometry that reports a changed size to OnSize at once, shown or not.
    void MoveWindow(int x, int y, int w, int h);
    void MoveWindow(const QRect& r) { MoveWindow(r.x(), r.y(), r.width(), r.height()); }

    // Timers by our own ids; the period is in milliseconds before the process-wide SetTimerScale.
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    bool HasTimer(int id) const;
    int TimerPeriod(int id) const;  // the period asked for, -1 when the id is not armed

    // Ends a modal run with the result (and hides the window). Outside a modal run it only hides.
    void EndDialog(int result);
    bool InModalRun() const { return m_inModal; }

    // Handlers.
    virtual void OnInitDialog() {}
    virtual void OnSize(int w, int h) {}
    virtual void OnPaint(QPainter& p) {}
    virtual void OnCommand(int id, int code) {}
    virtual void OnTimer(int id) {}
    virtual void OnMessage(int msg, intptr_t wParam, intptr_t lParam) {}
    // Enter and Esc reaching the window during a modal run (not eaten by FilterEnterEscape).
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void customEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend int DoModal(QWidget* dialog);
    struct TimerEntry {
        QTimer* timer;
        int period;
    };
    std::multimap<int, QPointer<QWidget>> m_controls;
    std::map<int, TimerEntry> m_timers;
    bool m_initialised = false;
    bool m_inModal = false;
    bool m_ended = false;
    int m_result = 0;
    QEventLoop* m_loop = nullptr;
};

// The nearest plat::Window that is widget itself or one of its ancestors, or nullptr.
Window* OwnerWindow(QWidget* widget);

// A control reports a command: OnCommand(id, code) of the control's owning window (the nearest
// plat::Window above it), synchronously. Returns false when there is no such window.
bool SendCommand(QWidget* control, int id, int code = BN_CLICKED);

// Scales every timer period from now on (tests: 0.001 turns six hours into 21.6 s). Default 1.
void SetTimerScale(double scale);

// Runs a pop-up modally and returns IDOK (1) or IDCANCEL (2) (or the value given to EndDialog).
// A plat::Window gets OnInitDialog first; a child widget is made a frameless dialog window.
// A QDialog runs exec(): Accepted -> IDOK, otherwise IDCANCEL (a QMessageBox: accept/yes roles -> IDOK).
// With a responder set (tests), or the environment variable ORV_MODAL_ANSWER set to a number, no loop
// runs: the window is shown, the responder is called with it, and the result is what the window
// gave to EndDialog during the call, or else the responder's return value.
int DoModal(QWidget* dialog);
using ModalResponder = std::function<int(QWidget* dialog)>;
void SetModalResponder(ModalResponder responder);  // an empty function restores real modal runs

// Centres a window on its owner's window, or on the screen when owner is null.
void CentreOn(QWidget* window, QWidget* owner);

// Swallows Enter (Return and keypad Enter), and with alsoEsc Escape, for the window and every
// widget inside it, before any widget or dialog handling sees them. With onKey, each swallowed press
// (not its auto-repeats) then calls onKey(Qt key) on the UI thread, after the key event is done.
// A QDialog window owned by it (a file chooser, a Qt message box) keeps its own keys: neither this
// filter nor HookKeys' hooks reach into it.
void FilterEnterEscape(QWidget* window, bool alsoEsc, std::function<void(int key)> onKey = {});

// Every key press in the window or in a widget inside it goes first to hook (the nearest hooked
// window's, before any widget and before FilterEnterEscape); a true answer consumes the press.
void HookKeys(QWidget* window, std::function<bool(const QKeyEvent& press)> hook);

// A left-button press on widget itself (not on a child that takes presses) within bandPx pixels of
// its top (bandPx 0: anywhere) drags the widget's top-level window.
void DragBand(QWidget* widget, int bandPx);

}  // namespace plat
