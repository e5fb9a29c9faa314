#pragma once
#include <QImage>

namespace picgen {

// A 240 x 320 face portrait (picgen --face FILE writes it).
QImage Portrait();

}  // namespace picgen
