/*
 * Draws small one-colour pictures from code, found by name. symbolImage looks the name up in the
 * table and asks a cache shared by the whole process; on a miss drawSymbol makes a transparent
 * image, prepares its painter and runs the symbol's function. Those functions rely on that
 * preparation: the pen carries colour, width and round ends, no brush is set, and coordinates are
 * those of the symbol box.
 */
#include "velto/theme/symbol_images.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <tuple>

namespace velto {
namespace {

// Symbols are drawn in a 24 by 24 box; the painter is scaled to the image.
using Draw = void (*)(QPainter&);

// The line stays open: an outline that should close repeats its first point at the end.
void stroke(QPainter& painter, std::initializer_list<QPointF> points) {
    painter.drawPolyline(points.begin(), static_cast<int>(points.size()));
}

// Takes the colour from the pen, since the painter has no brush. The path gets no outline, so it
// keeps its exact size whatever the stroke width.
void fill(QPainter& painter, const QPainterPath& path) {
    painter.fillPath(path, painter.pen().color());
}

// Strokes through what was filled before, leaving a transparent cut-out.
template <typename Cut> void cutOut(QPainter& painter, Cut cut) {
    painter.save();
    // Clear wipes pixels to transparent whatever the pen's colour. The restore afterwards matters,
    // as later strokes would otherwise erase too.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    cut();
    painter.restore();
}

void circleFill(QPainter& painter) {
    QPainterPath circle;
    circle.addEllipse(QPointF(12, 12), 10, 10);
    fill(painter, circle);
}

void xmark(QPainter& painter) {
    stroke(painter, {{6, 6}, {18, 18}});
    stroke(painter, {{18, 6}, {6, 18}});
}

void expandArrows(QPainter& painter) {
    stroke(painter, {{4.5, 4.5}, {10.5, 10.5}});
    stroke(painter, {{4.5, 11}, {4.5, 4.5}, {11, 4.5}});
    stroke(painter, {{13.5, 13.5}, {19.5, 19.5}});
    stroke(painter, {{13, 19.5}, {19.5, 19.5}, {19.5, 13}});
}

void magnifyingGlass(QPainter& painter) {
    painter.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    stroke(painter, {{14.8, 14.8}, {20.5, 20.5}});
}

void pinFill(QPainter& painter) {
    QPainterPath head;
    head.addRoundedRect(QRectF(7.5, 2.5, 9, 3), 1, 1);
    head.moveTo(9, 5.5);
    head.lineTo(15, 5.5);
    head.lineTo(16, 11.5);
    head.lineTo(8, 11.5);
    head.closeSubpath();
    head.addRoundedRect(QRectF(5, 11, 14, 3.5), 1.5, 1.5);
    fill(painter, head);
    stroke(painter, {{12, 14.5}, {12, 21.5}});
}

void doc(QPainter& painter) {
    stroke(painter, {{14, 3}, {6, 3}, {6, 21}, {19, 21}, {19, 8}, {14, 3}});
    stroke(painter, {{14, 3}, {14, 8}, {19, 8}});
}

void docOnClipboard(QPainter& painter) {
    painter.drawRoundedRect(QRectF(5, 5, 14, 16.5), 2, 2);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(8.5, 2.5, 7, 4.5), 1.5, 1.5);
    fill(painter, clip);
    stroke(painter, {{8.5, 11}, {15.5, 11}});
    stroke(painter, {{8.5, 14.5}, {15.5, 14.5}});
    stroke(painter, {{8.5, 18}, {13, 18}});
}

void micFill(QPainter& painter) {
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(8.5, 2.5, 7, 12), 3.5, 3.5);
    fill(painter, capsule);
    QPainterPath cradle;
    cradle.moveTo(5.5, 11);
    // Starts at the left point (5.5, 11) and sweeps counterclockwise through the bottom (12,
    // 17.5), where the stem below begins, to (18.5, 11).
    cradle.arcTo(QRectF(5.5, 4.5, 13, 13), 180, 180);
    painter.drawPath(cradle);
    stroke(painter, {{12, 17.5}, {12, 21}});
    stroke(painter, {{8.5, 21}, {15.5, 21}});
}

void infoCircle(QPainter& painter) {
    painter.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath dot;
    dot.addEllipse(QPointF(12, 7.5), 1.3, 1.3);
    fill(painter, dot);
    stroke(painter, {{12, 11}, {12, 17}});
}

void warningTriangleFill(QPainter& painter) {
    QPainterPath triangle;
    triangle.moveTo(12, 3);
    triangle.lineTo(21.5, 20);
    triangle.lineTo(2.5, 20);
    triangle.closeSubpath();
    painter.save();
    // With a brush as well as the pen, the outline is drawn too: it rounds the corners and widens
    // the triangle by half a stroke.
    painter.setBrush(painter.pen().color());
    painter.drawPath(triangle);
    painter.restore();
    cutOut(painter, [&] {
        stroke(painter, {{12, 9}, {12, 13.5}});
        // A point drawn with the round-capped pen is a dot as wide as the stroke, so it grows with
        // the weight.
        painter.drawPoint(QPointF(12, 16.8));
    });
}

void waveform(QPainter& painter) {
    const double heights[] = {5, 12, 18, 10, 6};
    for (int bar = 0; bar < 5; ++bar) {
        const double x = 4 + 4 * bar;
        // Each bar is centred on y = 12: the middle one, 18 high at x = 12, runs from 3 to 21.
        stroke(painter, {{x, 12 - heights[bar] / 2}, {x, 12 + heights[bar] / 2}});
    }
}

void checkmarkCircleFill(QPainter& painter) {
    circleFill(painter);
    // The tick is a hole in the disc, so the disc must be drawn first; whatever lies behind the
    // image shows through.
    cutOut(painter, [&] { stroke(painter, {{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}); });
}

void minusCircleFill(QPainter& painter) {
    circleFill(painter);
    cutOut(painter, [&] { stroke(painter, {{7.5, 12}, {16.5, 12}}); });
}

void plus(QPainter& painter) {
    stroke(painter, {{12, 5}, {12, 19}});
    stroke(painter, {{5, 12}, {19, 12}});
}

void pencil(QPainter& painter) {
    stroke(painter, {{15.5, 4.5}, {19.5, 8.5}, {8.5, 19.5}, {4, 20}, {4.5, 15.5}, {15.5, 4.5}});
    stroke(painter, {{13, 7}, {17, 11}});
}

void trash(QPainter& painter) {
    stroke(painter, {{4, 6.5}, {20, 6.5}});
    stroke(painter, {{9.5, 6.5}, {9.5, 3.5}, {14.5, 3.5}, {14.5, 6.5}});
    stroke(painter, {{6, 6.5}, {7, 20.5}, {17, 20.5}, {18, 6.5}});
    stroke(painter, {{10, 10}, {10, 17}});
    stroke(painter, {{14, 10}, {14, 17}});
}

void chevronDown(QPainter& painter) {
    stroke(painter, {{6, 9}, {12, 15}, {18, 9}});
}

void chevronRight(QPainter& painter) {
    stroke(painter, {{9, 6}, {15, 12}, {9, 18}});
}

struct Symbol {
    const char* name;
    Draw draw;
};

// The names are the keys that symbolImage matches exactly, and symbolNames lists them in this
// order.
constexpr Symbol symbols[] = {
    {"xmark", xmark},
    {"arrow.up.left.and.arrow.down.right", expandArrows},
    {"magnifyingglass", magnifyingGlass},
    {"pin.fill", pinFill},
    {"doc", doc},
    {"doc.on.clipboard", docOnClipboard},
    {"mic.fill", micFill},
    {"info.circle", infoCircle},
    {"exclamationmark.triangle.fill", warningTriangleFill},
    {"waveform", waveform},
    {"checkmark.circle.fill", checkmarkCircleFill},
    {"minus.circle.fill", minusCircleFill},
    {"plus", plus},
    {"pencil", pencil},
    {"trash", trash},
    {"chevron.down", chevronDown},
    {"chevron.right", chevronRight},
};

double strokeWidth(SymbolWeight weight) {
    switch (weight) {
    case SymbolWeight::regular:
        return 1.8;
    case SymbolWeight::medium:
        return 2.1;
    case SymbolWeight::semibold:
        return 2.5;
    }
    // Reached only by a value that is none of the enumerators, which is drawn as regular.
    return 1.8;
}

QImage drawSymbol(const Symbol& symbol, const SymbolStyle& style) {
    // A symbol's picture is a little taller than the em of text of the same size.
    const int side = static_cast<int>(std::ceil(style.pointSize * 1.25 * style.devicePixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the symbols paint only part of them.
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(style.devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter of an image with a pixel ratio already counts in device-independent pixels, of which the
    // picture is side / ratio wide.
    const double scale = side / style.devicePixelRatio / 24.0;
    // Scales strokes along with shapes. For 16 points at ratio 2 the side is 16 * 1.25 * 2 = 40
    // pixels, or 20 device-independent ones, and the scale 20 / 24 = 0.83, so a regular stroke is
    // 1.5 wide.
    painter.scale(scale, scale);
    painter.setPen(QPen(style.color, strokeWidth(style.weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    symbol.draw(painter);
    return image;
}

// The pictures drawn so far. Pages show the same few symbols in the same styles on every row and at every
// paint, so each is drawn once; the styles in use are few, and the bound only guards against a caller that
// varies them without end.
class DrawnSymbols final {
public:
    QImage get(const Symbol& symbol, const SymbolStyle& style) {
        // The name is compared by address, not by its characters. That works because symbols come
        // from the one table, where each entry keeps its pointer. The colour counts with its
        // alpha, at 16 bits a channel.
        const Key key{symbol.name, style.pointSize, style.weight, static_cast<quint64>(style.color.rgba64()),
                      style.devicePixelRatio};
        // Held while drawing too, so two threads that ask for the same new picture don't both draw
        // it; the second waits and finds it.
        const QMutexLocker locked(&mutex_);
        if (const auto found = drawn_.find(key); found != drawn_.end())
            return found->second;
        // At 512 pictures the whole cache is emptied rather than one entry. Images handed out
        // earlier stay valid, since a QImage shares its pixels by reference count.
        if (drawn_.size() >= bound)
            drawn_.clear();
        return drawn_.emplace(key, drawSymbol(symbol, style)).first->second;
    }

private:
    using Key = std::tuple<const char*, double, SymbolWeight, quint64, double>;
    static constexpr std::size_t bound = 512;
    QMutex mutex_;
    std::map<Key, QImage> drawn_;
};

} // namespace

QImage symbolImage(QStringView name, const SymbolStyle& style) {
    const Symbol* symbol = nullptr;
    for (const Symbol& candidate : symbols) {
        if (name == QLatin1String(candidate.name))
            symbol = &candidate;
    }
    // An unknown name or a size of zero or less gives a null image, and nothing is cached for it.
    if (!symbol || style.pointSize <= 0)
        return {};
    // Made on the first valid request and kept until the program ends; C++ makes this
    // initialisation safe across threads.
    static DrawnSymbols drawn;
    return drawn.get(*symbol, style);
}

QStringList symbolNames() {
    QStringList names;
    for (const Symbol& symbol : symbols)
        names << QString::fromLatin1(symbol.name);
    return names;
}

} // namespace velto
