#pragma once
// How the attendance managers tell their registered windows: posted messages.
//
// A manager keeps its windows in an AttWindowList (guarded pointers: a window that is gone is
// skipped) and posts through AttPostMsg / AttPostRow, the one place that knows how a message reaches
// a window. Posting never blocks and never calls into the window: the window's own thread handles
// the message later, after the handler that caused it has returned, in the order of posting.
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

// Posts ev to target (taken over; deleted when target is null or gone before delivery).
void AttPostEvent(QObject* target, AttMsgEvent* ev);

inline void AttPostMsg(QObject* target, int msg, intptr_t wParam = 0, intptr_t lParam = 0)
{
    plat::PostMsg(target, msg, wParam, lParam);
}

// A message carrying one row: wParam points to the message's own copy of the row, valid while the
// window handles the message (a window that keeps the row copies it). The copy goes with the
// message, so nothing leaks when the window is gone before delivery and nothing is freed twice.
template <class Row>
class AttRowEvent : public AttMsgEvent {
public:
    AttRowEvent(int msg, const Row& row) : AttMsgEvent(msg, 0, 0), m_row(row) { wParam = reinterpret_cast<intptr_t>(&m_row); }

private:
    Row m_row;
};

template <class Row>
void AttPostRow(QObject* target, int msg, const Row& row)
{
    if (target) AttPostEvent(target, new AttRowEvent<Row>(msg, row));
}

// The windows registered with a manager. Any thread may add and post.
class AttWindowList {
public:
    void Add(QObject* window)
    {
        std::lock_guard lock(m_mutex);
        m_windows.emplace_back(window);
    }
    // Each live window gets its own copy of the row, in registration order.
    template <class Row>
    void PostRow(int msg, const Row& row) const
    {
        for (QObject* w : Live()) AttPostRow(w, msg, row);
    }
    std::vector<QObject*> Live() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<QObject*> out;
        for (const auto& w : m_windows)
            if (w) out.push_back(w.data());
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<QPointer<QObject>> m_windows;
};
