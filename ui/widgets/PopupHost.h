#pragma once
// A pop-up window (combo drop-down, calendar) that shows without taking activation, so typing goes
// on in the page, and hides as soon as the mouse is pressed anywhere outside it. The closing press is
// not swallowed: it also reaches the widget under the pointer. A press on the exempt widget (the
// combo's face, which toggles the list itself) does not close it. UI thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace widgets {

class PopupHost : public QObject {
public:
    // Makes popup a frameless top-level window owned by its parent (positions are screen positions).
    explicit PopupHost(QWidget* popup);
    void SetExempt(QWidget* exempt) { m_exempt = exempt; }
    // Called after an outside press hid the pop-up.
    void SetOnOutsideHide(std::function<void()> fn) { m_onHide = std::move(fn); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_popup;
    QPointer<QWidget> m_exempt;
    std::function<void()> m_onHide;
    bool m_filtering = false;
};

}  // namespace widgets
