#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QStringView>

namespace velto {

enum class SymbolWeight { regular, medium, semibold };

// How a symbol is drawn: its size in points (the glyph's em, as for text of that size), its stroke weight
// and its one colour.
struct SymbolStyle {
    double pointSize = 13;
    SymbolWeight weight = SymbolWeight::regular;
    QColor color = Qt::black;
    double devicePixelRatio = 1.0;
};

// The program's one table of symbols: small monochrome pictures known by name ("xmark", "pin.fill",
// "magnifyingglass"), drawn by our own painter so that they look the same on every desktop. A square image
// a little larger than the point size, transparent around the symbol; a null image for a name the table
// does not hold, which callers show as no image.
QImage symbolImage(QStringView name, const SymbolStyle& style);

// Every name the table holds.
QStringList symbolNames();

} // namespace velto
