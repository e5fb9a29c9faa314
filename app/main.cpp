#include <QApplication>

#include "app/OrvantisMngPlatformApp.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    COrvantisMngPlatformApp platform(QApplication::arguments());
    return platform.Run();
}
