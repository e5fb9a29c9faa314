/*
 * Turns Qt events, timer ticks and button clicks into calls of a Window's virtual handlers, and
 * runs widgets modally on nested event loops. DoModal and EndDialog meet in the window's own
 * fields: one clears the ended flag and publishes its loop, the other stores the result, sets the
 * flag and stops that loop. Keys take another way: one filter on the application sees them before
 * the widgets do and looks up hooks and Enter/Escape entries by walking from the receiving widget
 * to its parents. The timer scale, the responder and that filter are process-wide and have no
 * lock.
 */
#include "platform/win/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

namespace plat {
namespace {
double g_timerScale = 1.0;
ModalResponder g_responder;

// Keeps the scaled period within what QTimer takes as an int: 500 ms at scale 0.001 gives 0.5 and
// becomes 1, since a zero period would fire on every pass of the event loop.
int ScaledPeriod(int ms)
{
    double v = ms * g_timerScale;
    if (v < 1) return 1;
    if (v > 2147483647.0) return 2147483647;
    return static_cast<int>(v);
}

// The answer of ORV_MODAL_ANSWER (a process started by a test), or 0 when unset.
int EnvironmentAnswer()
{
    const char* v = std::getenv("ORV_MODAL_ANSWER");
    // Text that is not a number gives 0 as well, so it counts as unset and the modal run is a real
    // one.
    return v && *v ? std::atoi(v) : 0;
}

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
}  // namespace

// ---------------------------------------------------------------------------------------------------
Window::Window(QWidget* parent) : QWidget(parent) {}

Window::~Window() = default;

void Window::Create(QWidget* parent)
{
    setParent(parent);
    hide();
    EnsureInitialised();
}

void Window::EnsureInitialised()
{
    if (m_initialised) return;
    // Set before the handler runs, so that an OnInitDialog which comes back here, through Create
    // for example, does not start itself again.
    m_initialised = true;
    OnInitDialog();
}

void Window::Bind(int id, QWidget* control)
{
    if (!control) return;
    control->setObjectName(QString::number(id));
    control->setProperty("ctrlId", id);
    // The multimap keeps equal ids in the order they were bound, which Control relies on to find
    // the first. The QPointer turns null when the control is deleted, so a lookup skips it and no
    // unbinding is needed.
    m_controls.emplace(id, control);
}

void Window::BindClicked(int id, QAbstractButton* button)
{
    if (!button) return;
    Bind(id, button);
    // With this as the context object, the connection ends with the window even if the button
    // outlives it.
    QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id, BN_CLICKED); });
}

QWidget* Window::Control(int id) const
{
    auto range = m_controls.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second) return it->second;
    return nullptr;
}

std::vector<QWidget*> Window::Controls(int id) const
{
    std::vector<QWidget*> out;
    auto range = m_controls.equal_range(id);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second) out.push_back(it->second);
    return out;
}

void Window::MoveWindow(int x, int y, int w, int h)
{
    QSize old = size();
    setGeometry(x, y, w, h);
    // A shown window gets its resize event from Qt, so sending one here too would run OnSize
    // twice. A move that leaves the size alone reports nothing.
    if (!isVisible() && old != size()) {
        // A hidden widget gets its resize event only when shown; report the size now.
        setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent e(size(), old);
        QCoreApplication::sendEvent(this, &e);
    }
}

void Window::SetTimer(int id, int ms)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        // One QTimer serves an id until KillTimer; arming the id again only restarts it with the
        // new period, so ticks never double.
        auto* timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        it = m_timers.emplace(id, TimerEntry{timer, ms}).first;
    }
    // Stored unscaled, so TimerPeriod returns what the caller asked for: 500 stays 500 while the
    // timer runs at 1 ms under a scale of 0.001.
    it->second.period = ms;
    it->second.timer->start(ScaledPeriod(ms));
}

void Window::KillTimer(int id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second.timer->stop();
    // OnTimer may kill its own timer, and the QTimer is then still emitting timeout; deleting it
    // at once would destroy the sender in the middle of its signal.
    it->second.timer->deleteLater();
    m_timers.erase(it);
}

bool Window::HasTimer(int id) const { return m_timers.count(id) != 0; }

int Window::TimerPeriod(int id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? -1 : it->second.period;
}

void Window::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    // Null outside a real modal run, which includes a run answered by the responder; there the
    // flag and the result alone carry the answer back to DoModal.
    if (m_loop) m_loop->exit(0);
    hide();
}

void Window::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    OnPaint(p);
}

void Window::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    OnSize(e->size().width(), e->size().height());
}

void Window::customEvent(QEvent* e)
{
    if (e->type() == MsgEvent::EventType()) {
        auto* m = static_cast<MsgEvent*>(e);
        OnMessage(m->msg, m->wParam, m->lParam);
        return;
    }
    QWidget::customEvent(e);
}

void Window::keyPressEvent(QKeyEvent* e)
{
    // A focused child that accepts the key keeps it; only what reaches the window itself ends the
    // run.
    if (m_inModal && (IsEnterKey(e->key()) || e->key() == Qt::Key_Escape)) {
        if (e->key() == Qt::Key_Escape)
            OnCancel();
        else
            OnOK();
        return;
    }
    QWidget::keyPressEvent(e);
}

void Window::closeEvent(QCloseEvent* e)
{
    if (m_inModal) {
        // The close is refused and left to OnCancel, so an override that does not call EndDialog
        // keeps the window open and the loop running.
        e->ignore();
        OnCancel();
        return;
    }
    QWidget::closeEvent(e);
}

// ---------------------------------------------------------------------------------------------------
Window* OwnerWindow(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* win = dynamic_cast<Window*>(w)) return win;
    return nullptr;
}

bool SendCommand(QWidget* control, int id, int code)
{
    // The search starts at the parent, so a Window used as a control reports to the window above
    // it and not to itself.
    Window* owner = control ? OwnerWindow(control->parentWidget()) : nullptr;
    if (!owner) return false;
    owner->OnCommand(id, code);
    return true;
}

void SetTimerScale(double scale) { g_timerScale = scale > 0 ? scale : 1.0; }

// ---------------------------------------------------------------------------------------------------
void SetModalResponder(ModalResponder responder) { g_responder = std::move(responder); }

namespace {
int DialogResult(QDialog* dialog, int execResult)
{
    // A message box's exec returns the button's value rather than Accepted or Rejected, so the
    // role of the clicked button decides. No clicked button counts as cancel.
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        QAbstractButton* clicked = box->clickedButton();
        if (!clicked) return IDCANCEL;
        auto role = box->buttonRole(clicked);
        return role == QMessageBox::AcceptRole || role == QMessageBox::YesRole ? IDOK : IDCANCEL;
    }
    return execResult == QDialog::Accepted ? IDOK : IDCANCEL;
}
}  // namespace

int DoModal(QWidget* dialog)
{
    if (!dialog) return IDCANCEL;
    if (!dialog->isWindow())
        dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* window = dynamic_cast<Window*>(dialog);
    if (window) {
        // Cleared before initialisation, because OnInitDialog may call EndDialog, and because a
        // window that is run again still holds the outcome of its last run.
        window->m_ended = false;
        window->m_result = 0;
        window->EnsureInitialised();
        if (window->m_ended) return window->m_result;  // ended during its initialisation
    }

    int envAnswer = EnvironmentAnswer();
    if (g_responder || envAnswer) {
        // Enter, Escape and close act as in a real run while the responder works. The responder
        // goes before the environment's answer, and a result given to EndDialog goes before both.
        if (window) window->m_inModal = true;
        dialog->show();
        int answer = g_responder ? g_responder(dialog) : envAnswer;
        if (window) {
            window->m_inModal = false;
            if (window->m_ended) answer = window->m_result;
        }
        dialog->hide();
        return answer;
    }

    // A plain widget that is neither a Window nor a QDialog has no way to end a run, so it is
    // answered with cancel without being shown.
    if (!window) {
        if (auto* d = qobject_cast<QDialog*>(dialog)) return DialogResult(d, d->exec());
        return IDCANCEL;
    }

    QEventLoop loop;
    window->m_loop = &loop;
    window->m_inModal = true;
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        window->raise();
        window->activateWindow();
    }
    // Showing the window can already run handlers that call EndDialog. An exit sent before exec is
    // forgotten by the loop, so starting it then would wait for an end that has already come.
    if (!window->m_ended) loop.exec(QEventLoop::DialogExec);
    // The loop lives on this stack frame, so the pointer must be gone before the return, or a
    // later EndDialog would reach a dead object.
    window->m_loop = nullptr;
    window->m_inModal = false;
    window->hide();
    window->setWindowModality(Qt::NonModal);
    return window->m_result;
}

void CentreOn(QWidget* window, QWidget* owner)
{
    if (!window) return;
    QRect area;
    if (owner) {
        QWidget* top = owner->window();
        area = top->geometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->geometry();
    }
    if (area.isEmpty()) return;
    // For an 800x600 area at (0, 0) and a 200x100 window the centres are (399, 299) and (99, 49),
    // which puts the window at (300, 250).
    window->move(area.center() - window->rect().center());
}

// ---------------------------------------------------------------------------------------------------
namespace {
// Keys are caught at the application because a filter on the window alone would miss those sent to
// its children. Entries are keyed by widget address, and adding one for the same widget again
// replaces the earlier one.
class KeyFilter : public QObject {
public:
    static KeyFilter* Instance()
    {
        // Made on first use and owned by the application object, which must therefore exist before
        // the first call.
        static KeyFilter* filter = [] {
            auto* f = new KeyFilter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(f);
            return f;
        }();
        return filter;
    }
    void Add(QWidget* window, bool alsoEsc, std::function<void(int)> onKey)
    {
        windows_.insert(window, Entry{alsoEsc, std::move(onKey)});
        Watch(window);
    }
    void Hook(QWidget* window, std::function<bool(const QKeyEvent&)> hook)
    {
        hooks_.insert(window, std::move(hook));
        Watch(window);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        // Qt hands a key to the native window object before the widget; passing over anything that
        // is not a widget keeps hooks from running for that delivery too.
        if ((windows_.isEmpty() && hooks_.isEmpty()) || !obj->isWidgetType()) return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        if (e->type() == QEvent::KeyPress && !hooks_.isEmpty()) {
            for (QWidget* w = static_cast<QWidget*>(obj); w; w = Owner(w)) {
                auto it = hooks_.constFind(w);
                // A hook that answers false lets the walk go on to hooks further out, and then to
                // the Enter/Escape entries below.
                if (it != hooks_.constEnd() && it.value() && it.value()(*ke)) return true;
            }
        }
        int key = ke->key();
        bool enter = IsEnterKey(key);
        if (!enter && key != Qt::Key_Escape) return false;
        for (QWidget* w = static_cast<QWidget*>(obj); w; w = Owner(w)) {
            auto it = windows_.constFind(w);
            if (it == windows_.constEnd()) continue;
            // The nearest entry decides and the walk ends there: an inner one without alsoEsc lets
            // Escape through even if an outer one asks for it. Releases are swallowed like
            // presses, so no widget sees half a keystroke.
            const bool swallow = enter || it.value().alsoEsc;
            // The handler runs after this event is done with, never inside the filter.
            if (swallow && e->type() == QEvent::KeyPress && !ke->isAutoRepeat() && it.value().onKey)
                RunOnUi(w, [onKey = it.value().onKey, key] { onKey(key); });
            return swallow;
        }
        return false;
    }

private:
    using QObject::QObject;
    // The next widget whose filter and hook apply to w's keys. A dialog window of Qt's own (a file
    // chooser, a Qt message box) answers its keys itself, so its owner's filter stops at it.
    static QWidget* Owner(QWidget* w)
    {
        if (w->isWindow() && qobject_cast<QDialog*>(w)) return nullptr;
        return w->parentWidget();
    }
    void Watch(QWidget* window)
    {
        if (windows_.contains(window) && hooks_.contains(window)) return;  // watched already
        // Drops the entries with the widget; otherwise a new widget at the same address would
        // inherit its hook and key handling.
        QObject::connect(window, &QObject::destroyed, this, [this, window] {
            windows_.remove(window);
            hooks_.remove(window);
        });
    }
    struct Entry {
        bool alsoEsc = false;
        std::function<void(int)> onKey;
    };
    QHash<QWidget*, Entry> windows_;
    QHash<QWidget*, std::function<bool(const QKeyEvent&)>> hooks_;
};

class DragFilter : public QObject {
public:
    // Parented to the widget, so the filter is deleted together with it.
    DragFilter(QWidget* widget, int band) : QObject(widget), band_(band) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        auto* widget = static_cast<QWidget*>(obj);
        QWidget* top = widget->window();
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) break;
            // The position is relative to the widget: with a band of 30, a press at y 29 drags and
            // one at y 30 does not.
            if (band_ > 0 && me->position().y() >= band_) break;
            QWindow* handle = top->windowHandle();
            // When the platform takes over the move, dragging_ stays false and the later mouse
            // moves are left alone.
            if (handle && handle->startSystemMove()) return false;
            dragging_ = true;  // no window manager: move by hand
            pressGlobal_ = me->globalPosition().toPoint();
            startPos_ = top->pos();
            break;
        }
        case QEvent::MouseMove:
            if (dragging_) {
                auto* me = static_cast<QMouseEvent*>(e);
                // Global positions are used because local ones shift as the window moves. A press
                // at (500, 300) on a window at (100, 100), moved to (520, 310), puts it at (120,
                // 110).
                top->move(startPos_ + (me->globalPosition().toPoint() - pressGlobal_));
            }
            break;
        case QEvent::MouseButtonRelease:
            dragging_ = false;
            break;
        default:
            break;
        }
        // Nothing is consumed, so the widget still handles its own presses and moves.
        return false;
    }

private:
    int band_;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint startPos_;
};
}  // namespace

void FilterEnterEscape(QWidget* window, bool alsoEsc, std::function<void(int key)> onKey)
{
    if (window) KeyFilter::Instance()->Add(window, alsoEsc, std::move(onKey));
}

void HookKeys(QWidget* window, std::function<bool(const QKeyEvent& press)> hook)
{
    if (window) KeyFilter::Instance()->Hook(window, std::move(hook));
}

void DragBand(QWidget* widget, int bandPx)
{
    if (widget) widget->installEventFilter(new DragFilter(widget, bandPx));
}

}  // namespace plat
