#pragma once
// bench_site walk --attendance: every attendance page, pop-up and action of a started platform, as an
// operator reaches them (the pages through their page codes, buttons, combos and lists by their ids,
// pop-ups answered through the modal responder and the file-dialog seam), on the last 15 days of
// the folder's attendance range:
//  - each page's first view (the scheduling page's staff rows), and the pop-ups each page opens
//    (looked at and cancelled); on the leave and overtime pages a modify of the first row stored, the
//    list walked to its end again, and that row deleted (the replenishment page's first row deleted);
//  - every search of everybody (leave, overtime, replenishment, the report's computation) and each of
//    its lists scrolled to its last row with End; the report's export of its original records;
//  - every action for everybody: a schedule assigned, temporary schedules added and undone, a
//    department's default schedule, the batch adds of leave, overtime and replenishment (after each,
//    the page's list as before it: its count, first, middle and last rows, scrolled end to end, and
//    the delete of a chosen row, its record then gone from the database; then, while their rows are
//    shown, one record changed and others deleted through a connection of its own to the database
//    file, as sqlite3 would: Delete, Modify and a double-click each on a row deleted, and Modify with
//    OK and no edit on the row changed (the replenishment page, which has neither: Delete on each),
//    and on leave and overtime a Modify whose record the other hand changes while its editor is open,
//    OK without an edit (told, the editor again on what is stored, the change kept); the batch delete
//    of everybody's leave;
//  - on the scheduling page, persons deleted by the other hand while their rows are shown: a click on
//    one, and Clear on another chosen before she went (told, nothing written: her temporary
//    schedules counted before and after);
//  - a person added while the program runs (as a person's save adds her), then the batch pop-ups,
//    the person combos opened to their ends and the scheduling page's pop-ups;
//  - the staff cards after a search, with persons changed and deleted through a connection of the
//    walk's own to the person file while shown: a double-click on a card deleted (told, the card
//    empties, nothing stored, no attendance user made), on a card changed (the editor shows her as
//    stored, OK without an edit keeps the change), and an edit whose person changes while its editor
//    is open (told, the editor again on what is stored, the change kept).
// For each step, "SITE | att <step>: ..." lines: the main thread's longest stretch away from its event
// loop (a heartbeat every 5 ms; the step's own handlers included, as an operator's click runs them),
// the time until the page stopped changing and no worker ran, the process's peak resident memory
// while the step ran (and how far above the step's start), and where it has them the rows a list
// shows; at the end the walk's longest stretch and peak. Every message box is answered with OK (a
// question too) and noted in a line "NOTE | att <step> | text", as is every text of a page's labels
// that a step changed (a job's line: the report's rows written, a change's outcome).
#include <string>

namespace site {

void WalkAttendance(const std::string& exportFile);

// bench_site close: one attendance job for everybody started as the walk starts it (its page shown and
// settled first), returning as soon as the job's worker has been started; the pop-ups and message
// boxes it shows later are answered as in the walk. Jobs: report (the computation), counts (the leave
// page's search of everybody), assign (a schedule assigned to everybody), temporary (temporary
// schedules for everybody), leave-add (the batch add of leave for everybody). The name of the job's
// worker, or empty for an unknown job.
std::string StartAttendanceJob(const std::string& job);

}  // namespace site
