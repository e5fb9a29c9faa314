#pragma once
// Diagnostic log of the program: one line per call on standard error, with the time. Thread-safe.
// (The operator-visible system log is a store table; this is for failures worth a developer's look.)

namespace plat {
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace plat
