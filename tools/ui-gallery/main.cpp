// ui-gallery: every widget of the toolkit in one window (a test tool, not part of the platform).
//   ui-gallery               shows the panels
//   ui-gallery --shots DIR   writes DIR/widgets-<panel>.png and exits
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/text/Language.h"
#include "tools/ui-gallery/Gallery.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);  // texts from Config/ beside the program
    std::vector<GalleryPanel> panels = BuildGallery();
    const QStringList args = app.arguments();
    const int shots = int(args.indexOf("--shots"));
    if (shots > 0 && shots + 1 < args.size()) return WriteShots(panels, args[shots + 1]) ? 0 : 1;

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (auto& panel : panels) {
        panel.widget->setFixedSize(panel.widget->size());
        column->addWidget(panel.widget);
    }
    QScrollArea area;
    area.setWidget(&window);
    area.resize(720, 900);
    area.show();
    return app.exec();
}
