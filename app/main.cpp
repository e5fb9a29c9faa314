#include <QApplication>

#include <cstdio>

#include "app/OrvantisMngPlatformApp.h"

int main(int argc, char** argv)
{
    if (COrvantisMngPlatformApp::WantsHelp(argc, argv)) {
        std::fputs(COrvantisMngPlatformApp::Usage(), stdout);
        return 0;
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
