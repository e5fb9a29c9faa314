#pragma once
// The usage of a tool, one rule for all: asked for with --help (or -h), it goes to stdout and the tool
// ends with 0; given for arguments the tool cannot read, the reason and the usage go to stderr and the
// tool ends with 2, having written nothing.
#include <cstdio>
#include <cstring>

inline bool AsksForHelp(const char* argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// Prints the usage (why null: asked for) and returns the exit status.
inline int ToolUsage(const char* tool, const char* usage, const char* why)
{
    if (why) std::fprintf(stderr, "%s: %s\n", tool, why);
    std::fputs(usage, why ? stderr : stdout);
    return why ? 2 : 0;
}
