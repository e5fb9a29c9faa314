// The start-up benchmark's baseline: an empty Qt Widgets program that does what the platform does when
// started with "--quit-after MS --screenshot FILE": a window the size of the screen, shown, painted
// and saved to FILE after MS milliseconds of its event loop, then closed; exit code 0.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int quitAfterMs = 0;
    QString screenshot;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--quit-after") quitAfterMs = args[i + 1].toInt();
        if (args[i] == "--screenshot") screenshot = args[i + 1];
    }
    QWidget window;
    window.setAutoFillBackground(true);
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.resize(screen ? screen->geometry().size() : QSize(1920, 1080));
    window.show();
    QTimer::singleShot(quitAfterMs, &window, [&] {
        if (!screenshot.isEmpty()) window.grab().save(screenshot);
        window.close();
    });
    return QApplication::exec();
}
