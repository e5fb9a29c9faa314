#pragma once
// Diagnostic log of the program: one line per call on standard error, with the time. Thread-safe.
// (The operator-visible system log is a store table; this is for failures worth a developer's look.)

namespace plat {
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Drops every line from now on (quiet) or writes them again. For a command-line tool that tells its
// user each outcome in words of its own: the lines of the code it shares with the platform would say
// the same again, with a time before them.
void SetLogQuiet(bool quiet);
}  // namespace plat
