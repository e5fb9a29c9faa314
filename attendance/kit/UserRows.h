#pragma once
// att::UserRows: a list of attendance users (AttUserList: every user by number or by department, one
// department's, a person search's) read from the database a block at a time through a
// ui::RowWindow, for the person combos and check lists of the pages and pop-ups. Nothing is read
// until a row or the number is asked for, and only a window of rows is held.
// UI thread (the thread that reads its rows).
#include <QString>

#include <functional>

#include "attendance/db/AttLists.h"
#include "ui/core/RowWindow.h"

namespace att {

class UserRows {
public:
    UserRows();

    // The list with the department cache's marks of now (users and departments added since its
    // last load stand after the others, as the cache shows them).
    static AttUserList AsCached(AttUserList list);
    // Another list (AsCached): nothing of the old one is held.
    void Show(const AttUserList& list);
    // An empty list (nothing is read).
    void Clear();
    // The users changed: read again on next need.
    void Reload() { window_.Reset(); }
    const AttUserList& List() const { return list_; }
    bool Empty() const { return empty_; }

    int Count();
    // The user of row r (nullptr outside the rows or when it could not be read).
    const _stAttUser* At(int row);
    // "%s<separator>%s" of row r's USERID and NAME.
    QString Text(int row, const char* separator);
    // Every user of the list in its order, in one read (a job's choice of every user); stops when fn
    // answers false. The SQLite code.
    int ForEach(const std::function<bool(const _stAttUser&)>& fn) const;

    int HeldRows() const { return window_.HeldRows(); }

private:
    AttUserList list_;
    bool empty_ = true;
    std::vector<AttUserKey> anchors_;  // places in the list, read with its count
    ui::RowWindow<_stAttUser> window_;
};

}  // namespace att
