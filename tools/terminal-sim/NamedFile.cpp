/*
 * Turns the result of a size-limited read into a message: empty on success, the limit spelled out
 * when exceeded, otherwise the platform's text for it.
 */
#include "tools/terminal-sim/NamedFile.h"

#include "platform/win/Files.h"

namespace sim {

std::string ReadNamedFile(const std::string& path, size_t most, std::string* out)
{
    const plat::OutsideFile read = plat::ReadOutsideFile(path, most, *out);
    if (read == plat::OutsideFile::TooLarge) return "larger than the " + std::to_string(most) + " bytes it may have";
    return read == plat::OutsideFile::Ok ? std::string() : plat::OutsideFileText(read);
}

}  // namespace sim
