/*
 * Rounds a pixel size half up, 11.5 to 12, since QFont takes whole pixels.
 */
#include "velto/settings/controls/pane_parts.h"

#include <QFont>

namespace velto {

void setFontPixelSize(QWidget* control, double pixelSize) {
    QFont font = control->font();
    font.setPixelSize(static_cast<int>(pixelSize + 0.5));
    control->setFont(font);
}

} // namespace velto
