#pragma once
// att::UserRows: a list of attendance users (AttUserList: every user by number or by department, one
// department's, a person search's) read from the database a block at a time through a
// ui::RowWindow, for the person combos and check lists of the pages and pop-ups. Nothing is read
// until a row or the number is asked for, and only a window of rows is held.
//
// The list is bound to its count (AttLists.h): the count takes the users' identities in the list's
// order, and the rows are read by them, so a person added, moved or deleted meanwhile never moves
// the rows shown (a person deleted since shows as an empty row); Reload (the users changed) counts
// the list again.
//
// A list counted on a worker (CountOnWorker: the pop-ups' lists of everybody) costs its first view a
// bounded read however many users there are: a list of up to kQuickRows users is counted in one
// walk of at most kQuickRows + 1 rows; a longer one offers its first kQuickRows users while a worker
// counts it, and offers them all once the count is back (the owner is told, to lay its view out
// again). Other lists are counted where they are read.
// UI thread (the thread that reads its rows); the worker has copies and hands its count back posted.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "attendance/db/AttLists.h"
#include "ui/core/RowWindow.h"

namespace att {

class UserRows {
public:
    UserRows();
    ~UserRows();
    UserRows(const UserRows&) = delete;
    UserRows& operator=(const UserRows&) = delete;

    static constexpr int kQuickRows = 1024;
    // Lists longer than kQuickRows are counted on a worker from now on; counted runs (on the UI
    // thread) when a worker's count is in, and the list then offers every user.
    void CountOnWorker(std::function<void()> counted);
    // A worker counts the list shown (its first kQuickRows users are offered meanwhile).
    bool Counting() const { return counting_; }

    // The list with the department cache's marks of now (users and departments added since its
    // last load stand after the others, as the cache shows them).
    static AttUserList AsCached(AttUserList list);
    // Another list (AsCached): nothing of the old one is held.
    void Show(const AttUserList& list);
    // An empty list (nothing is read).
    void Clear();
    // The users changed: read again on next need.
    void Reload();
    const AttUserList& List() const { return list_; }
    bool Empty() const { return empty_; }

    int Count();
    // The user of row r (nullptr outside the rows, when it could not be read, or for a user deleted
    // since the count).
    const _stAttUser* At(int row);
    // "%s<separator>%s" of row r's USERID and NAME.
    QString Text(int row, const char* separator);
    // Every user of the list in its order (the rows counted, when the whole list is; else the list as it
    // is now), read a part at a time (a job's choice of every user); stops when fn answers false. The
    // SQLite code.
    int ForEach(const std::function<bool(const _stAttUser&)>& fn) const;

    int HeldRows() const { return window_.HeldRows(); }

private:
    // The window's count: the worker's when it is in, else counted here or started on a worker.
    bool CountRows(int& total);
    // A worker counts the whole list; its first kQuickRows rows are offered meanwhile.
    void StartCount();
    // A new list, or the same read again: counts and places of before are dropped.
    void Forget();

    AttUserList list_;
    bool empty_ = true;
    AttRowIds ids_;       // the list's users counted (its first kQuickRows while a worker counts it)
    bool whole_ = false;  // ids_ is the whole list
    ui::RowWindow<std::optional<_stAttUser>> window_;
    std::function<void()> counted_;  // set: long lists counted on a worker
    bool counting_ = false;
    uint64_t generation_ = 0;  // the list shown; a count of an earlier one is dropped
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // a count posted back finds the list gone
};

}  // namespace att
