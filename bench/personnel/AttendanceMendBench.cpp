// The start's mend of the attendance database (personnel::MendAttendance) on a site of 50 000 staff
// persons in one department, each with her attendance user, in two measurements:
//  1. The databases agree (every start after an orderly close): no change was cut, so the mend reads
//     the intents the platform's files hold (none) and nothing else. Baseline in the same run,
//     alternating: bare code (bench/BareSql.h) reading the intents of the two files that hold them, on
//     connections it keeps open. Beside it the resident memory the mend added at its peak, and the rows every
//     SQLite connection of the process stepped through during it.
//  2. 1 000 edits were cut between their commits (their rows renamed, their users not): the mend
//     renames the 1 000 users. Baseline: bare code doing the same with the same statements an engineer
//     would write (for each intent the person's row, her department and her user by index, the user
//     updated; the intents deleted), in one transaction per file. The mend's time includes the
//     department cache reading every user again after the change (the attendance database's reload
//     hook), which the baseline does not do; its time alone is printed beside it.
// Prints min and median of each side and the ratio of the medians.
// Usage: bench_attendance_mend [runs] [persons]   (default 10, 50 000)
#include <QCoreApplication>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/AttendanceLink.h"
#include "attendance/db/AttDepartmentMng.h"
#include "attendance/db/VXAttendanceDB.h"
#include "bench/BareSql.h"
#include "bench/BenchStats.h"
#include "common/FillPersons.h"
#include "common/TempDir.h"
#include "personnel/core/AttendanceMirror.h"
#include "personnel/core/DepartmentAdd.h"
#include "platform/win/ProgramFolder.h"
#include "store/DataBaseOperation.h"

namespace {

constexpr int kCut = 1000;

void Print(const char* what, const bench::Series& measured, const bench::Series* base)
{
    std::printf("%-40s min %8.2f median %8.2f ms", what, measured.Min(), measured.Median());
    if (base)
        std::printf(" | baseline min %8.2f median %8.2f ms | ratio %.2f", base->Min(), base->Median(),
                    measured.Median() / base->Median());
    std::printf("\n");
}

personnel::MendCounts Mend()
{
    personnel::MendCounts counts;
    std::string why;
    if (!personnel::MendAttendance(counts, why)) std::fprintf(stderr, "the mend failed: %s\n", why.c_str());
    return counts;
}

// Rows stepped through by every connection opened after Watch is installed.
size_t g_rows = 0;
int CountRow(unsigned, void*, void*, void*)
{
    ++g_rows;
    return 0;
}
int Watch(sqlite3* db, char**, const sqlite3_api_routines*)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_ROW, &CountRow, nullptr);
    return SQLITE_OK;
}

// The first commits of kCut edits (persons 1..kCut renamed, with their intents), made in bare SQL.
void CutEdits(const std::string& personFile, int round)
{
    bare::Db db(personFile);
    db.Exec("BEGIN");
    const std::string change = std::to_string(900000 + round);
    db.Exec(("UPDATE PersonItemTable SET szName = 'Renamed " + std::to_string(round) +
             " ' || dwCustomizeID WHERE dwCustomizeID <= " + std::to_string(kCut))
                .c_str());
    db.Exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kCut) +
             ") INSERT INTO MirrorIntentTable(dwChange, dwKind, dwTarget) SELECT " + change + ", " +
             std::to_string(CDataBaseOperation::INTENT_FOLLOW_PERSON) + ", i FROM n")
                .c_str());
    db.Exec("COMMIT");
}

// What bare code would do for the cut edits.
void BareReplay(const std::string& personFile, const std::string& groupFile, const std::string& attendance)
{
    bare::Db people(personFile), groups(groupFile), users(attendance);
    users.Exec("BEGIN IMMEDIATE");
    people.Exec("BEGIN IMMEDIATE");
    sqlite3_stmt* intents = people.Stmt("SELECT dwID, dwTarget FROM MirrorIntentTable WHERE dwKind = 1 ORDER BY dwID");
    sqlite3_stmt* person = people.Stmt(
        "SELECT szName, szGroupInfo FROM PersonItemTable WHERE dwCustomizeID = ?1 AND dwbDelete = 0 LIMIT 1");
    sqlite3_stmt* group = groups.Stmt("SELECT dwID FROM GroupItemTable WHERE szGroupInfo = ?1 AND dwbDelete = 0 "
                                      "ORDER BY dwID LIMIT 1");
    sqlite3_stmt* update = users.Stmt("UPDATE tb_USERINFO SET NAME = ?1, DEFAULTDEPTID = ?2, ISLEAVE = 0 WHERE USERID = ?3");
    while (sqlite3_step(intents) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(intents, 1);
        sqlite3_reset(person);
        sqlite3_bind_int64(person, 1, id);
        if (sqlite3_step(person) != SQLITE_ROW) continue;
        sqlite3_reset(group);
        sqlite3_bind_text(group, 1, reinterpret_cast<const char*>(sqlite3_column_text(person, 1)), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(group) != SQLITE_ROW) continue;
        sqlite3_reset(update);
        sqlite3_bind_text(update, 1, reinterpret_cast<const char*>(sqlite3_column_text(person, 0)), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 2, std::to_string(sqlite3_column_int64(group, 0)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update, 3, std::to_string(id).c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(update) != SQLITE_DONE) std::fprintf(stderr, "bare: an update failed\n");
    }
    sqlite3_reset(intents);
    users.Exec("COMMIT");
    people.Exec("DELETE FROM MirrorIntentTable WHERE dwKind = 1");
    people.Exec("COMMIT");
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 10;
    const int persons = argc > 2 ? std::max(kCut, std::atoi(argv[2])) : 50000;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Watch));
    TempDir dir;
    plat::SetProgramFolder(dir.Path());
    CDataBaseOperation* store = CDataBaseOperation::GetInstance();
    if (store->OpenDataBase() != 1) return 1;
    const std::string attendance = CDataBaseOperation::DataFolder() + "/vxattendance.db";
    if (CVXAttendanceDB::GetInstance()->Open(attendance.c_str()) != 0) return 1;
    CAttDepartmentMng::GetInstance()->Load();
    app::InstallAttendanceMirror();
    personnel::DepartmentAddResult sales = personnel::AddDepartment("Sales");
    if (sales.outcome != personnel::DepartmentAdd::Added) return 1;
    const std::string folder = CDataBaseOperation::DataFolder() + "/";
    const std::string personFile = folder + CDataBaseOperation::FileName(CDataBaseOperation::TB_PERSONITEM);
    const std::string groupFile = folder + CDataBaseOperation::FileName(CDataBaseOperation::TB_GROUPITEM);
    FillPersons(personFile, persons);
    {
        bare::Db users(attendance);
        users.Exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(persons) +
                    ") INSERT INTO tb_USERINFO SELECT 'user-' || i, i, 'Person ' || i, '" + std::to_string(sales.id) +
                    "', 0, '' FROM n")
                       .c_str());
    }
    CAttDepartmentMng::GetInstance()->Load();
    std::printf("persons: %d staff in one department with their users, runs: %d\n", persons, runs);
    std::printf("baseline 1: bare code reading the intents of both files; baseline 2: bare code replaying %d cut edits\n",
                kCut);

    bench::Series agreeing, bareRead;
    bare::Db bareFiles[] = {bare::Db(personFile), bare::Db(groupFile)};  // open, as the store's are
    size_t rows = 0;
    long peakKb = 0;
    for (int i = 0; i < runs; ++i) {
        personnel::MendCounts counts;
        g_rows = 0;
        const long before = bench::StatusKb("VmRSS:");
        bench::ResetPeakMemory();
        agreeing.ms.push_back(bench::Ms([&] { counts = Mend(); }));
        peakKb = std::max(peakKb, bench::StatusKb("VmHWM:") - before);
        rows = std::max(rows, g_rows);
        if (counts.Total() != 0) std::fprintf(stderr, "%zu changes where none were due\n", counts.Total());
        bareRead.ms.push_back(bench::Ms([&] {
            for (bare::Db& db : bareFiles) {
                sqlite3_stmt* st = db.Stmt("SELECT dwID, dwChange, dwKind, dwTarget FROM MirrorIntentTable ORDER BY dwID LIMIT 256");
                while (sqlite3_step(st) == SQLITE_ROW) {
                }
            }
        }));
    }

    bench::Series cut, bareCut;
    for (int i = 0; i < runs; ++i) {
        CutEdits(personFile, 2 * i);
        personnel::MendCounts counts;
        cut.ms.push_back(bench::Ms([&] { counts = Mend(); }));
        if (counts.usersChanged.count != size_t(kCut)) std::fprintf(stderr, "%zu users changed\n", counts.usersChanged.count);
        CutEdits(personFile, 2 * i + 1);
        bareCut.ms.push_back(bench::Ms([&] { BareReplay(personFile, groupFile, attendance); }));
    }
    Print("mend, the databases agree", agreeing, &bareRead);
    std::printf("  its peak memory added: %ld KB; rows read: %zu (of %d persons and %d users)\n", peakKb, rows, persons,
                persons);
    Print("mend, 1 000 edits cut", cut, &bareCut);
    bench::Series reload;
    for (int i = 0; i < runs; ++i) reload.ms.push_back(bench::Ms([] { CAttDepartmentMng::GetInstance()->Load(); }));
    Print("  of which the cache's reading again", reload, nullptr);
    CVXAttendanceDB::GetInstance()->Close();
    store->CloseDataBase();
    return 0;
}
