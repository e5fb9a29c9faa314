#pragma once
// Why a database file could not be opened or used, in the words the start-up messages give the
// operator: it is missing (and cannot be made), damaged, or read-only.
#include <string>

namespace store {

enum class FileProblem { None, Missing, Damaged, ReadOnly, Other };

// Judges from the file system and the SQLite result code (primary or extended) of the failure.
FileProblem DiagnoseOpen(const std::string& path, int sqliteCode);

// The language key (section "Main Interface") that names the problem; nullptr for None.
const char* FileProblemKey(FileProblem problem);

}  // namespace store
