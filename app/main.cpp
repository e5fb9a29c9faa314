#include <QApplication>

#include <cstdio>
#include <string>

#include "app/OrvantisMngPlatformApp.h"
#include "platform/win/Process.h"

int main(int argc, char** argv)
{
    if (COrvantisMngPlatformApp::WantsHelp(argc, argv)) {
        std::fputs(COrvantisMngPlatformApp::Usage(), stdout);
        return 0;
    }
    if (!plat::HasDisplay(argc, argv)) {
        // Qt would end the process with a word about its plugins: the start is refused here instead.
        std::string command = "xvfb-run -a -s '-screen 0 1920x1080x24' " + std::string(argv[0]);
        for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
        std::fprintf(stderr,
                     "OrvantisMngPlatform: no display found (DISPLAY is unset); start the platform under a virtual "
                     "display:\n  %s\n",
                     command.c_str());
        return 1;
    }
    QApplication app(argc, argv);
    COrvantisMngPlatformApp platform(QApplication::arguments());
    if (!platform.ArgumentError().isEmpty()) {
        std::fprintf(stderr, "OrvantisMngPlatform: %s\n%s", qPrintable(platform.ArgumentError()),
                     COrvantisMngPlatformApp::Usage());
        return 2;
    }
    return platform.Run();
}
