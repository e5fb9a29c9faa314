#pragma once
// The store of a site that has run for a year, made quickly: rows written straight into the
// platform's files with one prepared statement in one transaction each, picture folders filled with
// sparse blob files. The files must exist (the store opened them once) before the rows go in.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace aged {

// Opens a database file, or exits the benchmark.
sqlite3* OpenRaw(const std::string& path);
// Runs a statement, or exits the benchmark.
void Exec(sqlite3* h, const char* sql);

// The fixture's pass times: one every 7 seconds from 1 January 2024.
int64_t FixtureTime(int i);

// n records in RecordItemTable of an open file: 10 % of visitors, eight terminals, four
// door-opening modes, mostly known persons (ids 1..persons; every 97th record has an id no person
// holds), named as their persons.
void FillRecords(sqlite3* h, int n, int persons);

// Persons in the program folder's person file: customize ids 1..n, in `departments` departments
// ("Dept-1".. in szGroupInfo and szNotes, also written to the department file), every 50th
// id also held by an older soft-deleted row.
void FillPersons(const std::string& programFolder, int n, int departments);

// n snapshots of eight terminals, at the fixture's times.
void FillSnapshots(const std::string& programFolder, int n);

// n attendance punches of persons 1..persons in an attendance database file, at the fixture's times.
void FillPunches(const std::string& attendanceFile, int n, int persons);

// `files` blob files in the picture folder of `kind` (blob::kRecordPicture, kSnapPicture): all
// full but the last, which is half full. Sparse: their size is what the store looks at.
void FillPictureFiles(int kind, int files);

}  // namespace aged
