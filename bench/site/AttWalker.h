#pragma once
// The attendance walk's own parts (bench/site/AttWalk.h says what it does): its heartbeat, the
// operator's play in a pop-up, the walker and the other hand on a database file. Shared by
// bench/site/AttWalk.cpp and bench/site/ElsewhereWalk.cpp only.
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/PageTable.h"
#include "attendance/db/AttSql.h"
#include "attendance/db/VXAttendanceDB.h"
#include "bench/site/SiteWalk.h"
#include "platform/win/Window.h"
#include "ui/FileDialog.h"

class CComboboxEx;
class CMyListCtrl;
class CPersonInfoWndDlg;
namespace ui {
class ListPageFrame;
}

namespace site::walk {

// The main thread's heartbeat: a timer every 5 ms; the longest time between two of its beats (and
// from the last to the stop) is the longest the thread stayed away from its event loop.
class LoopWatch {
public:
    LoopWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Beat(); });
    }
    void Start()
    {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    double Stop()
    {
        Beat();
        timer_.stop();
        return longest_;
    }

private:
    void Beat()
    {
        longest_ = std::max(longest_, MsSince(last_));
        last_ = Clock::now();
    }
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// What an operator does in the pop-up a step opens. Without an OK button the pop-up is looked at
// (painted once) and cancelled.
struct PopupPlay {
    std::vector<std::pair<int, int>> picks{};  // combo id, entry
    std::vector<int> clicks{};                 // toggles, by id
    int ok = 0;
    int cancel = plat::IDCANCEL;
    // What happens while the pop-up is open, after the picks and clicks, before OK (an edit of the
    // operator's, another hand's change).
    std::function<void(plat::Window*)> meanwhile{};
};

struct Settled {
    bool settled = false;
    Clock::time_point changed;  // the last change seen
};

// Runs the event loop until no worker runs and root has not changed for kQuietMs, or until done()
// holds (or for 30 minutes at the most).
constexpr int kQuietMs = 600;
Settled Settle(QWidget* root, const std::function<bool()>& done = {});
void Click(QWidget* w);
// The operator picks entry `item` of a combo's drop-down (when it has that many).
void Pick(CComboboxEx* combo, int item);
// A click (or a double-click) on row `row` (column 2) of a grid, when it has the row.
void ClickRow(CMyListCtrl* grid, int row, bool twice = false);
// A row's cells from column 2 on, joined by "|".
std::string RowText(CMyListCtrl* grid, int row);
// A row whose cells (from column 2 on) are all empty: a record gone.
bool EmptyRow(CMyListCtrl* grid, int row);

class Walker {
public:
    explicit Walker(std::string exportFile) : exportFile_(std::move(exportFile))
    {
        plat::SetModalResponder([this](QWidget* w) { return Answer(w); });
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest&) { return exportFile_; });
    }
    ~Walker()
    {
        plat::SetModalResponder({});
        ui::SetFileDialogResponder({});
    }

    void Walk();
    std::string Start(const std::string& job);

private:
    plat::Window* Page(int code) const { return PageOfCode(code); }
    template <class T>
    T* On(int code, int id) const
    {
        plat::Window* page = Page(code);
        return page ? dynamic_cast<T*>(page->Control(id)) : nullptr;
    }
    // One step: what it does on the page shown, and the pop-up it opens; its figures.
    void Step(const std::string& name, QWidget* root, const std::function<void()>& act, PopupPlay play = {});
    // A page of the navigation panel shown, settled.
    void Show(int code, const std::string& name);
    // The button `id` of the page shown pressed, and the pop-up it opens played.
    void Press(int code, const std::string& name, int id, PopupPlay play = {});
    // A list of the page shown scrolled to its last row, as End does.
    void ToEnd(int code, const std::string& name, int listId);
    void Rows(const std::string& name, int code, int listId);
    int Answer(QWidget* w);
    int Play(plat::Window* popup, const PopupPlay& play);
    // A record editor's reason and times as it opened, added to editorShowed_.
    void NoteEditor(plat::Window* popup);

    // A record page's buttons and the operator's changes in its editor (no modifyId: no modify).
    struct RecordIds {
        int list, combo, add, modify, batch, remove;
        PopupPlay change{};
    };
    void RecordPage(int code, const std::string& name, const RecordIds& ids);
    // A record page's batch add for everybody, then its list as before it (count, first, middle and
    // last rows), scrolled end to end, and the delete of a chosen row (the record gone from the
    // database). kind names the records' table for the check.
    void BatchAddKeepsTheList(int code, const std::string& name, int batch, int listId, int modifyId, int removeId, int kind);
    // Rows shown whose records another hand changes and deletes (a connection of its own to the
    // database file, as sqlite3 would): Delete, Modify and a double-click (modifyId 0: the page has
    // neither of the last two) on a row deleted, each on a row of its own, empty it and say so,
    // storing nothing; Modify and OK without an edit on the row changed show the record as stored
    // and keep the change (without Modify: Delete deletes the record as stored).
    void ChangedAndDeletedElsewhere(int code, const std::string& name, int listId, int modifyId, int removeId, int kind);
    // Modify on row `row`, whose record another hand changes (`change`: bound as kChange's) while its
    // editor is open; OK without an edit is told and writes nothing over the change (`stored`: the
    // record as changed, counted). In bench/site/ElsewhereWalk.cpp, as the three below.
    void ChangedWhileOpen(int code, const std::string& name, int listId, int row, int modifyId, int kind, const char* change,
                          const char* stored);
    // The staff cards with persons changed and deleted by another hand while they are shown.
    void PersonCards();
    // The scheduling page's staff with persons deleted by another hand while they are shown.
    void SchedulingPersonsGone();
    // A person editor of a step: the first plays the step's play, a later one (opened again on what is
    // stored) is confirmed as it opened; what each showed goes to personEditors_.
    int PersonEditor(CPersonInfoWndDlg* editor);
    // A double-click on the card of the person of that customize id as the step; her row, or -1.
    int OpenCard(const std::string& step, ui::ListPageFrame* page, const std::string& id, PopupPlay play);
    // The step's person editors as they opened, or "(none)".
    std::string Editors() const;
    // A person added while the program runs, then the pop-ups and person combos opened.
    void AfterAPersonWasAdded();
    void Scheduling();
    void Report();
    void ActionsForEverybody();

    std::string exportFile_;
    LoopWatch watch_;
    std::string step_;
    PopupPlay play_;       // what the operator does in the step's first pop-up
    bool played_ = false;  // the step's first pop-up came
    std::vector<std::string> told_;  // the step's message boxes' texts
    std::string editorShowed_;       // the step's record editors: their reasons and times as they opened
    bool labelNotes_ = true;  // a step notes the texts its page's labels changed to (not the staff cards')
    std::vector<std::string> personEditors_;  // the step's person editors: name|telephone as each opened
    double longest_ = 0;
    long peakKb_ = 0;
};

// Another hand on a database (the attendance one by default): a connection of its own to its file, as sqlite3 opens it
// from outside the program; each statement commits on its own.
class Outside {
public:
    Outside() : Outside(CVXAttendanceDB::GetInstance()->GetPath()) {}
    explicit Outside(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) sqlite3_busy_timeout(db_, 10000);
    }
    ~Outside() { sqlite3_close(db_); }
    Outside(const Outside&) = delete;
    Outside& operator=(const Outside&) = delete;

    // The statement with the texts bound in turn: a query's first column of its first row, or the
    // rows a write changed; -1 when it failed.
    int Run(const char* sql, const std::vector<std::string>& values)
    {
        att::Stmt q(db_, sql);
        for (size_t i = 0; i < values.size(); ++i) q.Bind(static_cast<int>(i + 1), values[i]);
        if (q.Next()) return q.Int(0);
        return q.Failed() ? -1 : sqlite3_changes(db_);
    }
    std::string Text(const char* sql, const std::vector<std::string>& values)
    {
        att::Stmt q(db_, sql);
        for (size_t i = 0; i < values.size(); ++i) q.Bind(static_cast<int>(i + 1), values[i]);
        return q.Next() ? q.Text(0) : std::string();
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace site::walk
