#pragma once
// What the two galleries (ui-gallery, att_widget_gallery) read before their QApplication is made:
// --help, --shots DIR, and whether there is a display for their window. With --shots and no display
// they draw on Qt's offscreen platform; without either they say so instead of letting Qt end them (a
// display that is named but has no X server behind it counts as none). A language file of the program
// folder they may not read, or a folder in its place, is refused, and so is a shots folder they cannot write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/win/Files.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramFolder.h"
#include "platform/win/WholeFile.h"
#include "tools/ToolUsage.h"

// Why no shot can be written in `folder`, which is made with its parents when missing: in the system's
// words, of the folder or of the nearest one above it that exists; empty when they can. Nothing is made
// to find it out.
inline std::string ShotsFolderProblem(const std::string& folder)
{
    std::string at = folder;
    struct stat st {};
    while (::stat(at.c_str(), &st) != 0) {
        if (errno != ENOENT || plat::FolderOf(at) == at) return std::strerror(errno);
        at = plat::FolderOf(at);
    }
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    return plat::FolderUnwritable(at);
}

// Reads the arguments of the gallery `name`; an exit code when the program ends here (usage, a
// refusal), else nothing, with shots set to the --shots folder (empty: the window).
inline std::optional<int> ReadGalleryArguments(const char* name, const char* picture, int argc, char** argv,
                                               std::string& shots)
{
    const std::string text = std::string("usage: ") + name +
                             " [--shots DIR]\n"
                             "  (no switch)  shows the gallery in a window (a display is needed)\n"
                             "  --shots DIR  writes DIR/" +
                             picture + " and exits (drawn offscreen when there is no display)\n";
    auto usage = [&](const std::string& why) { return ToolUsage(name, text.c_str(), why.empty() ? nullptr : why.c_str()); };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (AsksForHelp(argv[i])) return usage("");
        if (arg == "--shots") {
            if (i + 1 >= argc) return usage("--shots needs a folder");
            shots = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return usage("unknown option " + arg);
        }
    }
    // The texts come from the program folder's English.ini: one the system will not let this user read
    // (another user's folder) is refused with its reason (2), and so is a folder in its place (1), never
    // drawn as empty texts.
    const std::string texts = plat::ProgramPath("Config/English.ini");
    const int fd = ::open(texts.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    const char* why = fd < 0 ? (errno == ENOENT ? nullptr : std::strerror(errno))
                             : ::fstat(fd, &st) == 0 ? plat::NotAFileText(st.st_mode) : nullptr;
    if (fd >= 0) ::close(fd);
    if (why) {
        std::fprintf(stderr, "%s: the language file %s cannot be read (%s): name a program folder of your own in "
                             "ORVANTIS_HOME\n",
                     name, plat::PrintablePath(texts).c_str(), why);
        return fd < 0 ? 2 : 1;
    }
    // A shots folder it cannot write is named before anything is drawn.
    if (const std::string cannot = shots.empty() ? std::string() : ShotsFolderProblem(shots); !cannot.empty()) {
        std::fprintf(stderr, "%s: cannot write the shots to %s: %s\n", name, plat::PrintablePath(shots).c_str(),
                     cannot.c_str());
        return 2;
    }
    const std::string dead = plat::DeadDisplay(argc, argv);
    if (plat::HasDisplay(argc, argv) && dead.empty()) return std::nullopt;
    if (!shots.empty()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::nullopt;
    }
    if (!dead.empty()) {
        std::fprintf(stderr, "%s: cannot open the display %s (DISPLAY): no X server answers there\n", name, dead.c_str());
        return 1;
    }
    std::fprintf(stderr,
                 "%s: no display found (DISPLAY is unset): the gallery's window needs one; run it under "
                 "xvfb-run -a, or write its pictures with --shots DIR\n",
                 name);
    return 1;
}
