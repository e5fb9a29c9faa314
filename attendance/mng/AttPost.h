#pragma once
// How the attendance managers tell their registered windows: posted messages.
//
// A manager keeps its windows in an AttWindowList (guarded pointers: a window that is gone is
// skipped) and posts through AttPostMsg / AttPostRow, the one place that knows how a message reaches
// a window. Posting never blocks and never touches the window: the UI thread handles the message
// later, after the handler that caused it has returned, in the order of posting.
#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/post/Post.h"

constexpr int WM_ATT_CALENDAR_READY = plat::WM_USER + 118;
constexpr int WM_ATT_LEAVE_ROW = plat::WM_USER + 1011;
constexpr int WM_ATT_SUPPLEMENT_ROW = plat::WM_USER + 1012;
constexpr int WM_ATT_OVERTIME_ROW = plat::WM_USER + 1013;

// The event a window receives for a message (a plat::Window hands it to OnMessage(msg, w, l)).
using AttMsgEvent = plat::MsgEvent;

// A message carrying one row: wParam points to the message's own copy of the row, valid while the
// window handles the message (a window that keeps the row copies it).
template <class Row>
class AttRowEvent : public AttMsgEvent {
public:
    AttRowEvent(int msg, const Row& row) : AttMsgEvent(msg, 0, 0), m_row(row) { wParam = reinterpret_cast<intptr_t>(&m_row); }

private:
    Row m_row;
};

// Any thread. The message reaches target from the UI thread's event loop, when target still exists
// then (the test is made there, never on the posting thread); the row travels as a copy.
inline void AttPostMsg(const QPointer<QObject>& target, int msg, intptr_t wParam = 0, intptr_t lParam = 0)
{
    plat::RunOnUiIfAlive(target, [msg, wParam, lParam](QObject* window) {
        AttMsgEvent ev(msg, wParam, lParam);
        QCoreApplication::sendEvent(window, &ev);
    });
}

template <class Row>
void AttPostRow(const QPointer<QObject>& target, int msg, const Row& row)
{
    plat::RunOnUiIfAlive(target, [msg, row](QObject* window) {
        AttRowEvent<Row> ev(msg, row);
        QCoreApplication::sendEvent(window, &ev);
    });
}

// The windows registered with a manager (added on the UI thread). Any thread may post.
class AttWindowList {
public:
    void Add(QObject* window)
    {
        std::lock_guard lock(m_mutex);
        m_windows.emplace_back(window);
    }
    // Each window that still exists when the UI thread delivers gets its own copy of the row, in
    // registration order.
    template <class Row>
    void PostRow(int msg, const Row& row) const
    {
        for (const QPointer<QObject>& w : Windows()) AttPostRow(w, msg, row);
    }

private:
    std::vector<QPointer<QObject>> Windows() const
    {
        std::lock_guard lock(m_mutex);
        return m_windows;
    }

    mutable std::mutex m_mutex;
    std::vector<QPointer<QObject>> m_windows;
};
