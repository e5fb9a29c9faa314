#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#include "app/OrvantisMngPlatformApp.h"
#include "platform/win/Allocator.h"
#include "platform/win/Process.h"
#include "platform/win/ProgramOutput.h"

int main(int argc, char** argv)
{
    // Before any thread starts (see Allocator.h for why).
    plat::SetProgramAllocator();
    plat::BeginProgram("OrvantisMngPlatform");
    if (COrvantisMngPlatformApp::WantsHelp(argc, argv)) {
        std::fputs(COrvantisMngPlatformApp::Usage(), stdout);
        return 0;
    }
    int code = 0;
    {
        // Without a display Qt would end the process with a word about its plugins. Its offscreen
        // platform takes Qt's own switches out instead, so that a switch the program cannot read is
        // named before the missing display is.
        // A display that is named but has no server behind it is told the same way: Qt would abort.
        const std::string dead = plat::DeadDisplay(argc, argv);
        const bool display = plat::HasDisplay(argc, argv) && dead.empty();
        std::vector<char*> args(argv, argv + argc);
        char platformSwitch[] = "-platform", offscreen[] = "offscreen";
        if (!display) args.insert(args.end(), {platformSwitch, offscreen});
        int count = static_cast<int>(args.size());
        args.push_back(nullptr);
        QApplication app(count, args.data());
        COrvantisMngPlatformApp platform(QApplication::arguments());
        if (!platform.ArgumentError().isEmpty()) {
            std::fprintf(stderr, "OrvantisMngPlatform: %s\n%s", qPrintable(platform.ArgumentError()),
                         COrvantisMngPlatformApp::Usage());
            return 2;
        }
        if (!dead.empty()) {
            std::fprintf(stderr,
                         "OrvantisMngPlatform: cannot open the display %s (DISPLAY): no X server answers there, or "
                         "it refused this program\n",
                         dead.c_str());
            return 1;
        }
        if (!display) {
            std::string command = "xvfb-run -a -s '-screen 0 1920x1080x24' " + std::string(argv[0]);
            for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
            std::fprintf(stderr,
                         "OrvantisMngPlatform: no display found (DISPLAY is unset); start the platform under a "
                         "virtual display:\n  %s\n",
                         command.c_str());
            return 1;
        }
        code = platform.Run();
    }
    // The close path has run (or the start was refused): the end skips the exit-time destructors
    // (threads of the libraries may still live).
    plat::EndProcess(code);
}
