// ui-gallery: every widget of the toolkit in one window (a test tool, not part of the platform).
//   ui-gallery               shows the panels
//   ui-gallery --shots DIR   writes DIR/widgets-<panel>.png and exits
//   ui-gallery --help        the usage
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/text/Language.h"
#include "platform/win/ProgramOutput.h"
#include "tools/ui-gallery/Gallery.h"
#include "tools/ui-gallery/GalleryStart.h"

int main(int argc, char** argv)
{
    plat::BeginProgram("ui-gallery");
    std::string shots;
    if (const auto exitCode = ReadGalleryArguments("ui-gallery", "widgets-<panel>.png", argc, argv, shots)) return *exitCode;
    QApplication app(argc, argv);
    CLanguage::GetInstance()->SetLanguage(LANGUAGE_ENGLISH);  // texts from Config/ beside the program
    std::vector<GalleryPanel> panels = BuildGallery();
    if (!shots.empty()) return WriteShots(panels, QString::fromLocal8Bit(shots.c_str())) ? 0 : 1;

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
