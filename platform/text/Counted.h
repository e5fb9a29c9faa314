#pragma once
// A count with its noun, as the log lines and the tools say one: "1 user", "2 users", "0 users". The
// one helper for every count a line names, so that none reads "1 users" or "1 user(s)".
#include <string>

inline std::string Counted(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
