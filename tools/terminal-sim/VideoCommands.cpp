// The console commands of a terminal's video services.
#include "tools/terminal-sim/Terminal.h"

namespace sim {

std::string Terminal::RecordingsCommand(const std::vector<std::string>& args)
{
    if (args.size() != 3) return "error: recordings i <FILE|default|none>";
    if (args[2] == "default") {
        recordings_.UseDefault();
        return "recordings default";
    }
    if (args[2] == "none") {
        recordings_.Clear();
        return "recordings none";
    }
    // Load puts its runs in place only after the whole file has parsed, so an error here leaves
    // the earlier recordings. The words default and none are taken before any file lookup.
    std::string why;
    if (!recordings_.Load(args[2], &why)) return "error: " + why;
    return "recordings " + args[2];
}

}  // namespace sim
