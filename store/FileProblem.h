#pragma once
// Why a database file could not be opened or used, in the words the start-up messages give the
// operator: it is missing (and cannot be made), damaged, read-only, or something else than a file
// stands in its place.
#include <string>

#include "platform/text/Language.h"

namespace store {

// NotAFile: a folder, a FIFO, a device or a symbolic link where the opener takes none; its detail is
// what it is, in plat::NotAFileText's words. DiskFull, TooLarge: the file is whole, but could not be
// read or written for want of room (the disk, or the process's file-size limit); IoError: any other
// failure of the system to read or write it, damage not among them.
enum class FileProblem { None, Missing, Damaged, ReadOnly, Other, NotAFile, DiskFull, TooLarge, IoError };

// Judges from the file system (a link followed) and the SQLite result code (primary or extended) of
// the failure. SQLite says SQLITE_FULL of a full disk, but only "disk I/O error" where a file beside
// the database (its -shm) or a write past the file-size limit fails: the folder's free room and the
// limit tell those apart.
FileProblem DiagnoseOpen(const std::string& path, int sqliteCode);

// The language key (section "Main Interface") that names the problem; nullptr for None. NotAFile is
// named by what its detail says it is (NotAFileKey).
const char* FileProblemKey(FileProblem problem, const std::string& detail = {});
// The problem in the words of the diagnostic log and the tools, with SQLite's message after it when
// it says more: "damaged (file is not a database)"; NotAFile is its detail alone: "it is a folder,
// not a file".
std::string FileProblemText(FileProblem problem, const std::string& detail);
// The start-up box's key (section "Main Interface") for plat::NotAFileText's words: its English text
// is those words, so that the box says what the tools say.
LangKey NotAFileKey(const std::string& words);
// A damaged file, or something else in its place: the operator restores it from a copy or moves it
// aside, and the next start makes it again (DamagedAdvice).
bool TakesRestoring(FileProblem problem);
// A whole file that could not be read or written for want of room (DiskFull, TooLarge).
bool WantsRoom(FileProblem problem);
// What to do about a file in `folder` that could not be used for want of room, keeping it: free room
// (or raise the file-size limit), then try again; empty for any other problem.
std::string RoomAdvice(FileProblem problem, const std::string& folder);

// The two kinds of database in the program folder's Data/data.
enum class Database { Platform, Attendance };
// What the operator can do about a damaged file of that kind, in the words of the diagnostic log and
// the tools: restore it from a copy, or move it aside so that the next start makes it again (empty,
// or the attendance database from the platform's departments and staff).
std::string DamagedAdvice(Database kind);
// The same for the start-up box (section "Main Interface"), with %s for the file's name.
LangKey DamagedAdviceKey(Database kind);
// What an attendance database made again from the platform's departments and staff cannot get back:
// everything else it held, "punches, supplements, ... and reports".
extern const char kAttendanceNotMadeAgain[];
// An attendance database that cannot be used, in the words of the diagnostic log and the tools: the
// problem with its detail (SQLite's or the system's words), what goes unavailable without it, and what
// to do: for a read-only one, make it writable; for one without room, RoomAdvice for its folder; for a
// damaged one, or one that cannot be used otherwise (something else than a file in its place),
// DamagedAdvice. One the system could not read or write gets no advice that would cost its data.
std::string AttendanceUnusableText(FileProblem problem, const std::string& detail, const std::string& path);
// The advice of AttendanceUnusableText for the start-up box (section "Main Interface"), with %s for the
// file's name (the folder, for one without room); empty where it gives none.
LangKey AttendanceAdviceKey(FileProblem problem);
// The start-up box's advice (section "Main Interface") for a database without room, with %s for its
// folder; empty for any other problem.
LangKey RoomAdviceKey(FileProblem problem);

// The one rule for a database file of the program folder found with no bytes (and no write-ahead
// log to rebuild it from) while another file of its folder holds data: a crash or a full disk cut
// it, and its rows are gone. Its opener makes it anew, so that the platform goes on, and the
// operator is told once, naming it. In a folder that holds nothing (a first start) an empty file
// is only one not yet written: nothing is said. True for such a file, after a diagnostic line
// (EmptiedText); call it once, before the file is opened.
bool FoundEmptied(const std::string& path);
// "<path>: the file was empty and is made anew; its rows are gone", the words of the diagnostic
// line and of the tools.
std::string EmptiedText(const std::string& path);

}  // namespace store
