/*
 * Plays an operator on the attendance pages with simulated mouse and key events, printing what
 * each action cost and what it left behind. Step is the core: it lets earlier work end, resets the
 * per-step state, runs one action, waits until the page is quiet and prints the figures. Pop-ups
 * that an action opens are handled in Answer, which applies the step's PopupPlay to the first one
 * and only confirms or closes later ones. The page routines are built on Step, and those that
 * change records also compare the list with the database, partly through a second connection.
 * Their order matters, since later routines use the rows and date range left by earlier ones.
 */
#include "bench/site/AttWalk.h"

#include "bench/site/AttWalker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/PageTable.h"
#include "attendance/db/AttDate.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/AttSql.h"
#include "attendance/kit/AttRecordEditor.h"
#include "attendance/kit/PickEntry.h"  // of tests/
#include "bench/site/SiteWalk.h"
#include "personnel/PersonInfoWndDlg.h"
#include "platform/text/Language.h"
#include "platform/text/Text.h"
#include "platform/win/Window.h"
#include "platform/win/Workers.h"
#include "ui/FileDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/widgets/ColorEdit.h"
#include "ui/widgets/ComboBoxEx.h"
#include "ui/widgets/ListCtrl.h"
#include "ui/widgets/MyButton.h"

namespace site {
namespace walk {

// What a page shows that a job changes: its lists' rows and its labels' texts.
size_t Signature(QWidget* root)
{
    size_t h = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A widget under a hidden parent counts as hidden too, so a root that is not shown yields
        // 0.
        if (!w->isVisible()) continue;
        // The hash depends on order: a list of 3 rows followed by one of 5 gives 3 * 31 + 5 = 98.
        // Only the row count of a list enters, so a cell rewritten in place does not count as a
        // change.
        if (auto* grid = qobject_cast<CMyListCtrl*>(w)) h = h * 31 + size_t(grid->GetItemCount());
        else if (auto* label = qobject_cast<QLabel*>(w)) h = h * 31 + qHash(label->text());
    }
    return h;
}

// The texts root's shown labels hold.
std::map<QLabel*, QString> LabelTexts(QWidget* root)
{
    std::map<QLabel*, QString> out;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisible()) out[label] = label->text();
    return out;
}

// Polls every 10 ms until done says so, or until no worker has run and the signature has stayed
// the same for kQuietMs. After 30 minutes it gives up and returns settled as false. The quiet case
// returns the time of the last change, not the time the quiet was noticed, so the waiting itself
// is not charged to the step.
Settled Settle(QWidget* root, const std::function<bool()>& done)
{
    const auto start = Clock::now();
    auto changed = start;
    size_t seen = Signature(root);
    while (MsSince(start) < 30 * 60 * 1000) {
        Run(10);
        // Asked before the page is read again, so a pop-up that has closed ends the wait at once,
        // even while workers are still running.
        if (done && done()) return {true, Clock::now()};
        const size_t now = Signature(root);
        // A running worker counts as a change even when the page looks still, so the quiet period
        // starts only after the last worker has ended.
        if (plat::LiveWorkers() > 0 || now != seen) {
            seen = now;
            changed = Clock::now();
        } else if (MsSince(changed) >= kQuietMs) {
            return {true, changed};
        }
    }
    return {false, Clock::now()};
}

// A missing, hidden or disabled control is skipped silently; the surrounding step still runs and
// prints its figures.
void Click(QWidget* w)
{
    if (w && w->isVisible() && w->isEnabled()) QTest::mouseClick(w, Qt::LeftButton);
}

// Needs at least item + 1 entries: entry 2 is picked only from a combo holding 3 or more.
// Otherwise the combo keeps its choice.
void Pick(CComboboxEx* combo, int item)
{
    if (combo && combo->isVisible() && combo->GetCount() > item) PickEntry(combo, item);
}

void ClickRow(CMyListCtrl* grid, int row, bool twice)
{
    if (!grid || grid->GetItemCount() <= row) return;
    // Passing the row number as the scroll value relies on the bar counting in rows. The cell's
    // rectangle is read only after the scroll, because the click goes to the viewport at that
    // rectangle's centre and would otherwise aim at the row's former place.
    grid->verticalScrollBar()->setValue(row);
    QRect cell;
    grid->GetCellRect(row, 2, &cell);
    if (twice) QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    else QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}


// Runs act as one measured step on root. The state that Answer and NoteEditor use is reset after
// the first Settle, so pop-ups of earlier work are still booked to the earlier step; callers may
// read told_ and editorShowed_ until the next Step begins.
void Walker::Step(const std::string& name, QWidget* root, const std::function<void()>& act, PopupPlay play)
{
    Settle(root);  // what an earlier step started ends first
    step_ = name;
    play_ = std::move(play);
    played_ = false;
    told_.clear();
    editorShowed_.clear();
    personEditors_.clear();
    // Taken before the action: a page that was not yet visible has no earlier texts to compare
    // with, so its first view prints no label notes.
    const bool shown = root->isVisible() && labelNotes_;
    const std::map<QLabel*, QString> said = LabelTexts(root);
    // The peak is reset right before the resident size is read, so the VmHWM value read at the end
    // belongs to this step and their difference is its growth.
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    // The watch spans both the action and the settling after it, so a stall in a click handler and
    // one in later result handling both count.
    watch_.Start();
    const auto start = Clock::now();
    act();
    const Settled s = Settle(root);
    const double away = watch_.Stop();
    const long peak = StatusKb("VmHWM:");
    longest_ = std::max(longest_, away);
    peakKb_ = std::max(peakKb_, peak);
    const std::string figure = "att " + name;
    Figure(figure + ": longest away from the event loop (ms)", "%.0f", away);
    // Measured to the last change seen: if the page last changes 400 ms after the start and then
    // stays quiet, the figure is 400, without the quiet period. A wait that timed out is marked,
    // as its time is only that of giving up.
    Figure(figure + ": done in (ms)", s.settled ? "%.0f" : "%.0f (not settled)",
           std::chrono::duration<double, std::milli>(s.changed - start).count());
    Figure(figure + ": peak resident (MB)", "%.1f", Mb(peak));
    Figure(figure + ": peak above its start (MB)", "%.1f", Mb(peak - before));
    // What a page shown before says now that it did not say before (a job's line).
    for (const auto& [label, text] : LabelTexts(root)) {
        // A label that was hidden before, and so is missing from the earlier map, counts as
        // changed when it now shows text.
        const auto was = said.find(label);
        if (shown && !text.trimmed().isEmpty() && (was == said.end() || was->second != text))
            std::printf("NOTE | att %s | %s\n", name.c_str(), text.toUtf8().constData());
    }
    std::fflush(stdout);
    play_ = {};
}

void Walker::Show(int code, const std::string& name)
{
    Step(name + ": first view", Page(code), [code] { NavigatePage(code); });
}

// The control is looked up inside the action, thus only after Step has let the page settle. With
// no play given, a pop-up is just looked at and cancelled.
void Walker::Press(int code, const std::string& name, int id, PopupPlay play)
{
    plat::Window* page = Page(code);
    Step(name, page, [page, id] { Click(page->Control(id)); }, std::move(play));
}

// Skips the whole step, figures included, when the list is missing or empty. The explicit repaint
// makes the drawing of the last rows part of the measured time.
void Walker::ToEnd(int code, const std::string& name, int listId)
{
    auto* grid = On<CMyListCtrl>(code, listId);
    if (!grid || grid->GetItemCount() == 0) return;
    Step(name + ": End", Page(code), [grid] {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End);
        grid->viewport()->repaint();
    });
}

void Walker::Rows(const std::string& name, int code, int listId)
{
    if (auto* grid = On<CMyListCtrl>(code, listId)) Figure("att " + name + ": rows", "%.0f", grid->GetItemCount());
}

// Decides by type what to do with a modal window: a message box is recorded and confirmed, a
// person's editor has its own handling, and any other platform window gets the step's play once.
// An unknown widget is cancelled.
int Walker::Answer(QWidget* w)
{
    if (auto* box = dynamic_cast<CMessageInfoBox*>(w)) {
        // A message box does not set played_, so one that comes before the step's pop-up leaves
        // the play for that pop-up. The texts stay in told_ for callers to check afterwards.
        told_.push_back(ToUtf8(box->GetText()));
        std::printf("NOTE | att %s | %s\n", step_.c_str(), told_.back().c_str());
        std::fflush(stdout);
        QTest::mouseClick(box->m_pOK, Qt::LeftButton);
        return plat::IDOK;
    }
    if (auto* editor = dynamic_cast<CPersonInfoWndDlg*>(w)) return PersonEditor(editor);
    auto* popup = dynamic_cast<plat::Window*>(w);
    if (!popup) return plat::IDCANCEL;
    if (!played_) {
        // Set before Play runs, because Play clicks and waits in the event loop, where a nested
        // pop-up can bring control back here. Set later, the nested one would be given the same
        // play again.
        played_ = true;
        return Play(popup, play_);
    }
    // A further pop-up of the step (a job's own, showing how it goes; a record's editor opened again
    // on what is stored, confirmed as it is): it ends itself, or is closed once its job has ended.
    NoteEditor(popup);
    Settle(popup, [popup] { return !popup->isVisible(); });
    // Click ignores hidden controls, so Cancel is pressed only if the pop-up is still open after
    // OK.
    Click(popup->Control(plat::IDOK));
    Click(popup->Control(plat::IDCANCEL));
    return plat::IDOK;
}

// Appends the reason and times of a record editor to editorShowed_, and ignores other pop-ups. Two
// editors in one step give "reason time time then reason time time", so an empty string means that
// no such editor opened.
void Walker::NoteEditor(plat::Window* popup)
{
    auto* editor = dynamic_cast<att::AttRecordEditor*>(popup);
    if (!editor) return;
    if (!editorShowed_.empty()) editorShowed_ += " then ";
    editorShowed_ += editor->Edit(editor->RecordSpec().reasonId)->text().toStdString();
    for (const auto& t : editor->Values().times) editorShowed_ += " " + att::TimeText(t);
}

int Walker::Play(plat::Window* popup, const PopupPlay& play)
{
    popup->repaint();
    NoteEditor(popup);
    // A play without an OK button means look only: the pop-up has been drawn and noted, and is
    // then cancelled without touching its controls.
    if (play.ok == 0) return plat::IDCANCEL;
    const PopupPlay mine = play;  // a message box of the pop-up's own may come meanwhile
    // Picks come before clicks, and the meanwhile hook runs last before OK, so whatever it does
    // happens with the pop-up filled in and still open.
    for (const auto& [id, item] : mine.picks) Pick(dynamic_cast<CComboboxEx*>(popup->Control(id)), item);
    for (int id : mine.clicks) Click(popup->Control(id));
    if (mine.meanwhile) mine.meanwhile(popup);
    Click(popup->Control(mine.ok));
    // The pop-up's work: it ends the pop-up, or the pop-up stays because it refused the choice.
    Settle(popup, [popup] { return !popup->isVisible(); });
    // The cancel button gets a pop-up that refused its input out of the way, so that the step can
    // end.
    if (popup->isVisible()) Click(popup->Control(mine.cancel));
    return plat::IDCANCEL;
}

// A page of records (leave, overtime, replenishment): its search of everybody, its list at its end,
// its editor for one person, its modify (looked at, then stored: the row keeps its place), the list
// to its end again, the delete of the first row (the one modified), its batch pop-up.
void Walker::RecordPage(int code, const std::string& name, const RecordIds& ids)
{
    Show(code, name);
    Press(code, name + ": search of everybody", 1013);
    Rows(name + ": search of everybody", code, ids.list);
    ToEnd(code, name + ": search of everybody", ids.list);
    auto* combo = On<CComboboxEx>(code, ids.combo);
    // The combo stands on entry 1 only while the add pop-up is opened, and goes back to entry 0
    // before the list is used.
    Pick(combo, 1);
    Press(code, name + ": add pop-up", ids.add);
    Pick(combo, 0);
    auto* list = On<CMyListCtrl>(code, ids.list);
    ClickRow(list, 0);
    // An id of 0 marks a page without Modify, such as replenishment; it goes straight from
    // choosing the first row to deleting it.
    if (ids.modify) {
        // Opened twice on purpose: first without a play, which only looks and cancels, then with
        // ids.change, which stores.
        Press(code, name + ": modify pop-up", ids.modify);
        Press(code, name + ": modify of the first row", ids.modify, ids.change);
        ToEnd(code, name + ": after the modify", ids.list);
        // End has moved the list away from the first row, so it is chosen again for the delete.
        ClickRow(list, 0);
    }
    Press(code, name + ": delete of the first row", ids.remove);
    Rows(name + ": after the delete", code, ids.list);
    Press(code, name + ": batch pop-up", ids.batch);
}

void Walker::Scheduling()
{
    const int code = PAGE_ATT_PERSON_SCHEDULE;
    const std::string name = "personnel scheduling";
    Show(code, name);
    Rows(name + ": first view's staff", code, 1110);
    ToEnd(code, name + ": staff", 1110);
    // Chooses a staff row first, for the pop-ups opened below.
    ClickRow(On<CMyListCtrl>(code, 1110), 0);
    Press(code, name + ": assign pop-up", 1013);
    Press(code, name + ": department default pop-up", 1014);
    Press(code, name + ": add temporary pop-up", 1015);
    Press(code, name + ": day without periods pop-up", 1098);
    Press(code, name + ": cancel temporary pop-up", 1154);
    SchedulingPersonsGone();
}

void Walker::Report()
{
    const int code = PAGE_ATT_REPORT;
    const std::string name = "report";
    Show(code, name);
    Press(code, name + ": computation for everybody", 1013);
    auto* types = On<CComboboxEx>(code, 1122);
    const std::pair<const char*, int> tabs[] = {
        {"daily list", 1188}, {"summary", 1187}, {"details", 1119}, {"exceptions", 1182}, {"original records", 1120}};
    // Runs parallel to tabs: entries[i] is the combo entry that shows the list tabs[i]. Entry 0,
    // the original records, comes last so that this list is the one shown when the export below is
    // pressed.
    const int entries[] = {2, 3, 1, 4, 0};
    for (int i = 0; i < 5; ++i) {
        const std::string list = name + ": " + tabs[i].first;
        Step(list + " shown", Page(code), [&] { Pick(types, entries[i]); });
        Rows(list, code, tabs[i].second);
        ToEnd(code, list, tabs[i].second);
        // Entry 4 is the exceptions list, so this runs on the fourth round, while that list is
        // shown.
        if (entries[i] == 4) {  // the exception pop-ups: a row's handling, its note
            auto* grid = On<CMyListCtrl>(code, 1182);
            if (grid && grid->GetItemCount() > 0) {
                // ToEnd left the list at its bottom; row 0 has to be back in view before its cell
                // can be hit.
                grid->verticalScrollBar()->setValue(0);
                Step(name + ": exception handling pop-up", Page(code), [grid] {
                    QRect cell;
                    grid->GetCellRect(0, 5, &cell);
                    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                });
                ClickRow(grid, 0);
                Press(code, name + ": note pop-up", 1016);
            }
        }
    }
    // The original records (the longest list) exported, every column.
    Press(code, name + ": export of the original records", 1014, {.ok = plat::IDOK});
    // Removes the exported file so that the walk leaves none behind.
    std::remove(exportFile_.c_str());
}

void Walker::ActionsForEverybody()
{
    const int scheduling = PAGE_ATT_PERSON_SCHEDULE;
    Show(scheduling, "personnel scheduling, again");
    Press(scheduling, "personnel scheduling: a schedule assigned to everybody", 1013, {.picks = {{1096, 0}}, .ok = plat::IDOK});
    Press(scheduling, "personnel scheduling: temporary schedules for everybody", 1015,
          {.picks = {{1136, 0}}, .clicks = {20009}, .ok = 1162, .cancel = 1163});
    // Has to follow the step that adds the temporary schedules, or there would be none of the
    // walk's own to undo.
    Press(scheduling, "personnel scheduling: temporary schedules of everybody undone", 1154,
          {.clicks = {20009}, .ok = 1162, .cancel = 1163});
    Press(scheduling, "personnel scheduling: a department's default schedule", 1014, {.picks = {{1128, 0}}, .ok = plat::IDOK});

    Show(PAGE_ATT_LEAVE, "leave, again");
    BatchAddKeepsTheList(PAGE_ATT_LEAVE, "leave", 1017, 1134, 1015, 1016, 0);
    // Comes after the list checks, which need leave rows to compare, choose and delete.
    Press(PAGE_ATT_LEAVE, "leave: batch delete of everybody's", 1136);
    Show(PAGE_ATT_OVERTIME, "overtime, again");
    BatchAddKeepsTheList(PAGE_ATT_OVERTIME, "overtime", 1015, 1206, 1016, 1017, 1);
    Show(PAGE_ATT_SUPPLEMENT, "replenishment, again");
    BatchAddKeepsTheList(PAGE_ATT_SUPPLEMENT, "replenishment", 1016, 1110, 0, 1015, 2);
}

// Joins the cells from column 2 on with bars: the cells "17", "A" and "" become "17|A|". Rows are
// compared as these strings.
std::string RowText(CMyListCtrl* grid, int row)
{
    std::string out;
    for (int c = 2; c < grid->columnCount(); ++c) out += (c > 2 ? "|" : "") + grid->GetItemText(row, c).toStdString();
    return out;
}

// How many records of the kind (0 leave, 1 overtime, 2 replenishment) the database holds for the
// person of that number from start (to end: leave and overtime).
int Stored(int kind, const std::string& userId, const std::string& start, const std::string& end)
{
    // Indexed by kind. The replenishment query has no end to match, so ?3 = ?3 merely uses up the
    // third parameter and the same three binds serve all the queries.
    static const char* const kCount[] = {
        "SELECT COUNT(*) FROM tb_USER_SPEDAY x JOIN tb_USERINFO u ON u.UID = x.USERUID WHERE u.USERID = ?1 AND "
        "x.STARTSPECDAY = ?2 AND x.ENDSPECDAY = ?3",
        "SELECT COUNT(*) FROM tb_USER_OVERTIME x JOIN tb_USERINFO u ON u.UID = x.USERUID WHERE u.USERID = ?1 AND "
        "x.STARTTIME = ?2 AND x.ENDTIME = ?3",
        "SELECT COUNT(*) FROM view_CHECKEXACT WHERE USERID = ?1 AND ACCTIME = ?2 AND ?3 = ?3"};
    att::Stmt q(CVXAttendanceDB::GetInstance()->Connection(), kCount[kind]);
    q.Bind(1, userId).Bind(2, start).Bind(3, end);
    // COUNT(*) yields a row even when nothing matches, so -1 means the query failed, not that no
    // record was found.
    return q.Next() ? q.Int(0) : -1;
}

// Samples the list, runs the batch add for everybody, and checks that the list still shows the
// same rows. Then it deletes one chosen row and compares the database counts. With an empty list
// only the batch add is done.
void Walker::BatchAddKeepsTheList(int code, const std::string& name, int batch, int listId, int modifyId, int removeId,
                                  int kind)
{
    auto* grid = On<CMyListCtrl>(code, listId);
    const int count = grid ? grid->GetItemCount() : 0;
    std::vector<std::pair<int, std::string>> before;
    // With 9 rows this samples 0, 4 and 8. A list of 1 row samples row 0 three times, and with no
    // rows the range test rejects all three.
    for (int row : {0, count / 2, count - 1})
        if (grid && row >= 0 && row < count) before.emplace_back(row, RowText(grid, row));
    Press(code, name + ": batch add for everybody", batch, {.clicks = {20008}, .ok = plat::IDOK});
    if (!grid || count == 0) return;
    Step(name + ": the list after the batch add, End and Home", Page(code), [grid] {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End);
        grid->viewport()->repaint();
        QTest::keyClick(grid, Qt::Key_Home);
        grid->viewport()->repaint();
    });
    // One point for an equal count and one for each sampled row with equal text: with three
    // samples, "yes" needs 4.
    int same = grid->GetItemCount() == count;
    for (const auto& [row, text] : before) same += RowText(grid, row) == text;
    Figure("att " + name + ": after the batch add, rows", "%.0f", grid->GetItemCount());
    std::printf("NOTE | att %s: after the batch add | the list as before it: %s (count %d, first, middle and last rows)\n",
                name.c_str(), same == 1 + static_cast<int>(before.size()) ? "yes" : "NO", count);
    // A middle row chosen and deleted: its record goes from the database, the row from the list.
    const int chosen = count / 2;
    ClickRow(grid, chosen);
    // The record's key is read from the row before the delete, since afterwards the row is gone or
    // another one stands in its place. Replenishments have a single time, in column 5, and no end.
    const std::string userId = grid->GetItemText(chosen, 2).toStdString();
    const std::string start = grid->GetItemText(chosen, kind == 2 ? 5 : 4).toStdString();
    const std::string end = kind == 2 ? std::string() : grid->GetItemText(chosen, 5).toStdString();
    // Counted before and after because equal records may exist: 2 before and 1 after is a correct
    // delete, while 2 and 0 is reported as not deleted.
    const int stored = Stored(kind, userId, start, end);
    Press(code, name + ": delete of a chosen row after the batch add", removeId);
    const int left = Stored(kind, userId, start, end);
    std::printf("NOTE | att %s: delete after the batch add | the record chosen (%s %s) %s: %d stored before, %d after; "
                "the list %d rows\n",
                name.c_str(), userId.c_str(), start.c_str(), left == stored - 1 ? "deleted" : "NOT DELETED", stored, left,
                grid->GetItemCount());
    std::fflush(stdout);
    ChangedAndDeletedElsewhere(code, name, listId, modifyId, removeId, kind);
}

// A row whose cells are all empty reads as bars only, "|||" for instance. A single blank in a cell
// already makes it not empty.
bool EmptyRow(CMyListCtrl* grid, int row) { return RowText(grid, row).find_first_not_of('|') == std::string::npos; }

// What the other hand does, by kind (0 leave, 1 overtime, 2 replenishment), to the record of the
// person of number ?1 starting (punched) at ?2 and ending at ?3: its reason made ?4 and its end 10
// minutes earlier; deleted (a replenishment with its punch).
const char* const kTotal[] = {"SELECT COUNT(*) FROM tb_USER_SPEDAY", "SELECT COUNT(*) FROM tb_USER_OVERTIME",
                              "SELECT COUNT(*) FROM tb_CHECKEXACT"};
// For leave and overtime the end moves as well, 18:00 becoming 17:50, so a search by the key read
// from the list no longer finds the record. A replenishment has no end and changes only its
// reason.
const char* const kChange[] = {
    "UPDATE tb_USER_SPEDAY SET YUANYING = ?4, ENDSPECDAY = datetime(ENDSPECDAY, '-10 minutes') WHERE USERUID IN "
    "(SELECT UID FROM tb_USERINFO WHERE USERID = ?1) AND STARTSPECDAY = ?2 AND ENDSPECDAY = ?3",
    "UPDATE tb_USER_OVERTIME SET YUANYING = ?4, ENDTIME = datetime(ENDTIME, '-10 minutes') WHERE USERUID IN "
    "(SELECT UID FROM tb_USERINFO WHERE USERID = ?1) AND STARTTIME = ?2 AND ENDTIME = ?3",
    "UPDATE tb_CHECKEXACT SET YUANYING = ?4 WHERE acc_log_id IN (SELECT id FROM tb_acc_monitor_log WHERE USERID = ?1 "
    "AND TIME = ?2) AND ?3 = ?3"};
// Takes the same four values as kChange, with the end as it was before, and does the shift of 10
// minutes itself; callers need not work out the new end.
const char* const kChanged[] = {
    "SELECT COUNT(*) FROM tb_USER_SPEDAY x JOIN tb_USERINFO u ON u.UID = x.USERUID WHERE u.USERID = ?1 AND "
    "x.STARTSPECDAY = ?2 AND x.ENDSPECDAY = datetime(?3, '-10 minutes') AND x.YUANYING = ?4",
    "SELECT COUNT(*) FROM tb_USER_OVERTIME x JOIN tb_USERINFO u ON u.UID = x.USERUID WHERE u.USERID = ?1 AND "
    "x.STARTTIME = ?2 AND x.ENDTIME = datetime(?3, '-10 minutes') AND x.YUANYING = ?4",
    "SELECT COUNT(*) FROM view_CHECKEXACT WHERE USERID = ?1 AND ACCTIME = ?2 AND ?3 = ?3 AND YUANYING = ?4"};
// The third statement differs from the others: it takes a punch id, which the caller gets from
// kPunch first.
const char* const kDelete[] = {
    "DELETE FROM tb_USER_SPEDAY WHERE USERUID IN (SELECT UID FROM tb_USERINFO WHERE USERID = ?1) AND "
    "STARTSPECDAY = ?2 AND ENDSPECDAY = ?3",
    "DELETE FROM tb_USER_OVERTIME WHERE USERUID IN (SELECT UID FROM tb_USERINFO WHERE USERID = ?1) AND "
    "STARTTIME = ?2 AND ENDTIME = ?3",
    "DELETE FROM tb_CHECKEXACT WHERE acc_log_id = ?1"};
// A replenishment's punch (the person's own punches may share its time).
const char* const kPunch = "SELECT c.acc_log_id FROM tb_CHECKEXACT c JOIN tb_acc_monitor_log l ON l.id = c.acc_log_id "
                           "WHERE l.USERID = ?1 AND l.TIME = ?2";
// Takes the id fetched through kPunch before the replenishment was deleted; that query joins on
// tb_CHECKEXACT and would find nothing afterwards.
const char* const kPunchGone = "DELETE FROM tb_acc_monitor_log WHERE id = ?1";

// Changes one shown record and deletes the ones after it through a second connection, then acts on
// the stale rows through the page. The results are printed for comparison; nothing here stops the
// walk on a mismatch.
void Walker::ChangedAndDeletedElsewhere(int code, const std::string& name, int listId, int modifyId, int removeId, int kind)
{
    // The expected message goes through the same language lookup as the interface texts, so the
    // comparison with told_ also works in a translated interface.
    const std::string reason = "Changed elsewhere", gone = ToUtf8(GetLangText(LANG_KEY("The record was deleted elsewhere", "ATTENDANCE RECORD")));
    const int reasonColumn = kind == 0 ? 7 : 6;

    auto* grid = On<CMyListCtrl>(code, listId);
    Outside other;
    // Eight rows are enough for all that follows: the changed row is 8 / 4 = 2, the deleted ones
    // are 3 to 5, and row 6 is left for ChangedWhileOpen.
    if (!grid || grid->GetItemCount() < 8) return;
    // The rows: one changed, then one deleted for each action on it; all shown, their records read.
    struct Act {
        const char* what;
        int id;  // the page's button, 0: a double-click
    };
    std::vector<Act> acts = {{"delete of", removeId}};
    if (modifyId) {  // the replenishment page has neither Modify nor a double-click
        acts.push_back({"modify of", modifyId});
        acts.push_back({"double-click on", 0});
    }
    const int changed = grid->GetItemCount() / 4;
    ClickRow(grid, changed);
    std::vector<std::vector<std::string>> keys;  // number, start, end of each row's record
    std::vector<std::string> shown;
    // The upper bound is included: keys[0] is the record to change, and keys[i] from 1 on belongs
    // to acts[i - 1].
    for (int row = changed; row <= changed + static_cast<int>(acts.size()); ++row) {
        keys.push_back({grid->GetItemText(row, 2).toStdString(), grid->GetItemText(row, kind == 2 ? 5 : 4).toStdString(),
                        kind == 2 ? std::string() : grid->GetItemText(row, 5).toStdString()});
        shown.push_back(RowText(grid, row));
    }
    const int before = other.Run(kTotal[kind], {});
    std::vector<std::string> changeKey = keys[0];
    changeKey.push_back(reason);
    // Exactly one affected record counts as done. If two equal records matched, the result would
    // be 2 and the line would say NOT ALL.
    int done = other.Run(kChange[kind], changeKey) == 1;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (kind == 2) {
            const std::vector<std::string> id = {std::to_string(other.Run(kPunch, {keys[i][0], keys[i][1]}))};
            done += other.Run(kDelete[kind], id) == 1 && other.Run(kPunchGone, id) == 1;
        } else {
            done += other.Run(kDelete[kind], keys[i]) == 1;
        }
    }
    const int after = other.Run(kTotal[kind], {});
    // The list is expected to keep showing its old copies until an action touches a row; a
    // difference here means it read the data again by itself.
    bool held = true;
    for (size_t i = 0; i < keys.size(); ++i) held = held && RowText(grid, changed + static_cast<int>(i)) == shown[i];
    std::printf("NOTE | att %s: changed and deleted elsewhere | rows %d-%d (%s %s changed, %zu deleted; %s of %zu "
                "done); %d stored before, %d after; the rows held show their copies: %s\n",
                name.c_str(), changed + 1, changed + static_cast<int>(acts.size()) + 1, keys[0][0].c_str(), keys[0][1].c_str(),
                acts.size(), done == static_cast<int>(keys.size()) ? "all" : "NOT ALL", keys.size(), before, after,
                held ? "yes" : "NO");

    // Each action on a row deleted: the row empties, the operator is told, nothing is stored.
    for (size_t i = 0; i < acts.size(); ++i) {
        // Relies on a row emptying in place instead of vanishing; if it vanished, the later row
        // numbers would point at the wrong records.
        const int row = changed + 1 + static_cast<int>(i);
        const std::string step = name + ": " + acts[i].what + " a row deleted elsewhere";
        if (acts[i].id) {
            ClickRow(grid, row);
            Press(code, step, acts[i].id, {.ok = plat::IDOK});
        } else {
            Step(step, Page(code), [grid, row] { ClickRow(grid, row, true); }, {.ok = plat::IDOK});
        }
        // Compares the whole list of messages, so a second box in the same step also gives NOT SO.
        const bool told = told_ == std::vector<std::string>{gone};
        std::printf("NOTE | att %s | the row %s, told %s, %s; %d stored\n", step.c_str(), EmptyRow(grid, row) ? "empty" : "NOT EMPTY",
                    told ? "so" : "NOT SO", editorShowed_.empty() ? "no editor" : "AN EDITOR OPENED", other.Run(kTotal[kind], {}));
    }
    // The row changed: Modify opens the record as stored and OK without an edit keeps the change;
    // without Modify, Delete deletes the record as stored.
    const int changedBefore = other.Run(kChanged[kind], changeKey);
    const std::string step = name + (modifyId ? ": modify of a row changed elsewhere, OK without an edit"
                                              : ": delete of a row changed elsewhere");
    ClickRow(grid, changed);
    Press(code, step, modifyId ? modifyId : removeId, {.ok = plat::IDOK});
    std::printf("NOTE | att %s | the editor showed: %s; the row shows: %s; the record as changed: %d stored before, %d "
                "after; told: %zu; %d stored; the list %d rows\n",
                step.c_str(), editorShowed_.empty() ? "(none)" : editorShowed_.c_str(),
                modifyId ? grid->GetItemText(changed, reasonColumn).toStdString().c_str() : "(its row gone)", changedBefore,
                other.Run(kChanged[kind], changeKey), told_.size(), other.Run(kTotal[kind], {}), grid->GetItemCount());
    std::fflush(stdout);
    // Takes the first row after the deleted ones, whose record is still untouched.
    if (modifyId)
        ChangedWhileOpen(code, name, listId, changed + static_cast<int>(acts.size()) + 1, modifyId, kind, kChange[kind],
                         kChanged[kind]);
}

void Walker::AfterAPersonWasAdded()
{
    std::vector<_stAttDepartmentEntry> departments;
    CAttDepartmentMng::GetInstance()->GetDepartments(departments);
    if (departments.empty()) return;
    // The newcomer goes into the last department returned; without any department the routine has
    // already left.
    _stAttUser added{"", "990001", "Walk newcomer", departments.back().dept.DEPTID, 0, ""};
    CVXAttendanceDB::MendStep::Outcome outcome{};
    const int rc = CAttDepartmentMng::GetInstance()->FollowUser(added, outcome);
    std::printf("NOTE | att a person added | %s\n", rc == 0 ? "990001 Walk newcomer" : "not added");
    const PopupPlay look{};
    const std::tuple<int, const char*, int, int> pages[] = {{PAGE_ATT_LEAVE, "leave", 1017, 1135},
                                                           {PAGE_ATT_OVERTIME, "overtime", 1015, 1135},
                                                           {PAGE_ATT_SUPPLEMENT, "replenishment", 1016, 1133}};
    for (const auto& [code, name, batch, combo] : pages) {
        const std::string page = std::string(name) + " after a person was added";
        Show(code, page);
        Press(code, page + ": batch pop-up", batch, look);
        auto* persons = On<CComboboxEx>(code, combo);
        // The pointer may be null, and this is tested inside the action, so the step still prints
        // its figures. The drop-down is hidden at the end so that it does not stay open over the
        // next step.
        Step(page + ": person combo opened, to its end", Page(code), [persons] {
            if (!persons) return;
            persons->ShowDropDown();
            if (QAbstractItemView* list = persons->DropDown()->Shown()) {
                list->scrollToBottom();
                list->viewport()->repaint();
            }
            persons->DropDown()->hide();
        });
    }
    Show(PAGE_ATT_PERSON_SCHEDULE, "personnel scheduling after a person was added");
    Press(PAGE_ATT_PERSON_SCHEDULE, "personnel scheduling after a person was added: assign pop-up", 1013, look);
    Press(PAGE_ATT_PERSON_SCHEDULE, "personnel scheduling after a person was added: add temporary pop-up", 1015, look);
}

// The last 15 days of the range the pages open on, as the operator picks them.
void LastFifteenDays()
{
    // A span of 14 days covers 15 dates, counting both ends. A shorter range stays as it is, and a
    // second call changes nothing, because the span is then exactly 14 days and no longer greater.
    if (g_AttEndDate - g_AttStartDate > 14 * 86400LL) g_AttStartDate = g_AttEndDate - 14 * 86400LL;
}

// Starts one named job and returns the name of its worker without waiting for the job to end. An
// unknown name returns an empty string and opens no page, though the date range has been shortened
// by then.
std::string Walker::Start(const std::string& job)
{
    LastFifteenDays();
    struct Job {
        const char* name;
        int code, button;
        PopupPlay play;
        const char* worker;
    };
    const Job jobs[] = {
        {"report", PAGE_ATT_REPORT, 1013, {}, "report"},
        {"counts", PAGE_ATT_LEAVE, 1013, {}, "attendance record count"},
        {"assign", PAGE_ATT_PERSON_SCHEDULE, 1013, {.picks = {{1096, 0}}, .ok = plat::IDOK}, "schedule assignment"},
        {"temporary", PAGE_ATT_PERSON_SCHEDULE, 1015, {.picks = {{1136, 0}}, .clicks = {20009}, .ok = 1162, .cancel = 1163},
         "temporary schedules"},
        {"leave-add", PAGE_ATT_LEAVE, 1017, {.clicks = {20008}, .ok = plat::IDOK}, "attendance job for many"},
    };
    for (const Job& j : jobs) {
        if (job != j.name) continue;
        Show(j.code, j.name);
        // Set by hand, since Step would wait until the job had ended. It has to come after Show,
        // which runs a Step of its own and clears play_.
        step_ = j.name;
        play_ = j.play;
        played_ = false;
        Click(Page(j.code)->Control(j.button));  // the pop-up played, the job started
        return j.worker;
    }
    return {};
}

void Walker::Walk()
{
    LastFifteenDays();
    std::printf("NOTE | att walk | from %s to %s\n", FormatAttDate(g_AttStartDate).c_str(), FormatAttDate(g_AttEndDate).c_str());

    Show(PAGE_ATT_RULES, "rules");
    Show(PAGE_ATT_HOLIDAY, "holidays");
    Press(PAGE_ATT_HOLIDAY, "holidays: add pop-up", 1013);
    Show(PAGE_ATT_TIME_PERIOD, "time periods");
    Press(PAGE_ATT_TIME_PERIOD, "time periods: add pop-up", 1013);
    Show(PAGE_ATT_SCHEDULE, "schedules");
    Press(PAGE_ATT_SCHEDULE, "schedules: add pop-up", 1013);
    // The add period pop-up is opened for a chosen schedule, so the first row is clicked before
    // it.
    ClickRow(On<CMyListCtrl>(PAGE_ATT_SCHEDULE, 1094), 0);
    Press(PAGE_ATT_SCHEDULE, "schedules: add period pop-up", 1097);
    Scheduling();
    // The leave editor: another leave type; the overtime editor: as it was.
    RecordPage(PAGE_ATT_LEAVE, "leave", {1134, 1135, 1014, 1015, 1017, 1016, {.picks = {{1149, 2}}, .ok = plat::IDOK}});
    RecordPage(PAGE_ATT_OVERTIME, "overtime", {1206, 1135, 1014, 1016, 1015, 1017, {.ok = plat::IDOK}});
    RecordPage(PAGE_ATT_SUPPLEMENT, "replenishment", {1110, 1133, 1014, 0, 1016, 1015});
    Report();
    ActionsForEverybody();
    AfterAPersonWasAdded();
    PersonCards();
    // The maximum over the steps run so far, which is why it is printed last.
    Figure("att walk: longest away from the event loop (ms)", "%.0f", longest_);
    Figure("att walk: peak resident (MB)", "%.1f", Mb(peakKb_));
}

}  // namespace walk

void WalkAttendance(const std::string& exportFile)
{
    walk::Walker walker(exportFile);
    walker.Walk();
}

// The walker is built on the first call and used again by later ones. It gets no export path, as
// none of the jobs it can start exports a file.
std::string StartAttendanceJob(const std::string& job)
{
    static walk::Walker* walker = new walk::Walker({});  // never destroyed: it answers what the job shows to the end
    return walker->Start(job);
}

}  // namespace site
