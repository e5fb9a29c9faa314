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

#include "attendance/db/AttDepartmentMng.h"

constexpr unsigned WM_ATT_CALENDAR_READY = 0x0400 + 118;
constexpr unsigned WM_ATT_LEAVE_ROW = 0x0400 + 1011;
constexpr unsigned WM_ATT_SUPPLEMENT_ROW = 0x0400 + 1012;
constexpr unsigned WM_ATT_OVERTIME_ROW = 0x0400 + 1013;

// The event a window receives for a message: msg, wParam, lParam.
using AttMsgEvent = CAttNoticeEvent;

// Posts ev to target (taken over; deleted when target is null or gone before delivery).
void AttPostEvent(QObject* target, AttMsgEvent* ev);

inline void AttPostMsg(QObject* target, unsigned msg, uintptr_t wParam = 0, intptr_t lParam = 0)
{
    AttPostEvent(target, new AttMsgEvent(msg, wParam, lParam));
}

// A message carrying one row: wParam points to the message's own copy of the row, valid while the
// window handles the message (a window that keeps the row copies it). The copy goes with the
// message, so nothing leaks when the window is gone before delivery and nothing is freed twice.
template <class Row>
class AttRowEvent : public AttMsgEvent {
public:
    AttRowEvent(unsigned msg, const Row& row) : AttMsgEvent(msg, 0, 0), m_row(row)
    {
        wParam = reinterpret_cast<decltype(wParam)>(&m_row);
    }

private:
    Row m_row;
};

template <class Row>
void AttPostRow(QObject* target, unsigned msg, const Row& row)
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
    void PostRow(unsigned msg, const Row& row) const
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
