#pragma once
// The widget gallery: panels that show every widget of the toolkit in its looks.
#include <QString>
#include <QWidget>
#include <vector>

struct GalleryPanel {
    QString name;
    QWidget* widget;
};
// Builds the panels (owned by the caller); pop-ups are shown open.
std::vector<GalleryPanel> BuildGallery();
// Renders every panel (with its open pop-ups) into DIR/widgets-<name>.png; false on a write failure, after
// naming the file and why.
bool WriteShots(const std::vector<GalleryPanel>& panels, const QString& dir);
