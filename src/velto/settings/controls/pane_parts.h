#pragma once

#include <QWidget>

namespace velto {

// Sets the pixel size of a control's font and keeps the style's colours (a button's text stays readable on
// the style's own button face).
void setFontPixelSize(QWidget* control, double pixelSize);

} // namespace velto
