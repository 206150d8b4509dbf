/*
 * Computes the rectangle the history panel opens at and keeps the last one in the user defaults as
 * JSON. A size and an origin are chosen first, from the position setting, the remembered frame,
 * the pointer and the screens, and the result is then clamped to one screen's visible area. With y
 * growing upwards, a QRectF's y(), which Qt also calls top(), is the lower edge on screen. Window
 * system rectangles and points must therefore be converted before they are passed in, and the
 * result converted back.
 */
#include "velto/clipboard_history/panel_placement.h"

#include "base/json_fields.h"
#include "base/user_defaults.h"
#include "velto/theme/screen_placement.h"

#include <QSettings>

#include <algorithm>

namespace velto::PanelPlacement {
namespace {

Json encodeRect(const QRectF& rect) {
    return Json::array({Json::array({rect.x(), rect.y()}), Json::array({rect.width(), rect.height()})});
}

std::optional<QPointF> decodePair(const Json& value) {
    // The shape is tested before the elements are read, as indexing a value that is no array or is
    // too short is not allowed.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    return QPointF(value[0].get<double>(), value[1].get<double>());
}

std::optional<QRectF> decodeRect(const Json& value) {
    if (!value.is_array() || value.size() != 2)
        return std::nullopt;
    const std::optional<QPointF> origin = decodePair(value[0]);
    const std::optional<QPointF> size = decodePair(value[1]);
    if (!origin || !size)
        return std::nullopt;
    return QRectF(origin->x(), origin->y(), size->x(), size->y());
}

// A point on the right or top edge lies outside.
bool contains(const QRectF& rect, QPointF point) {
    // Half-open edges give a shared border to one screen: with screens at 0 to 1920 and 1920 to
    // 3840, x = 1920 lies on the second.
    return point.x() >= rect.left() && point.x() < rect.left() + rect.width() && point.y() >= rect.top() &&
           point.y() < rect.top() + rect.height();
}

double maxY(const QRectF& rect) {
    return rect.y() + rect.height();
}

double midX(const QRectF& rect) {
    return rect.x() + rect.width() / 2;
}

double midY(const QRectF& rect) {
    return rect.y() + rect.height() / 2;
}

// Horizontally centred, its top edge 60 below the top of the visible frame.
QPointF topOrigin(const QRectF& visible, double width, double height) {
    return {midX(visible) - width / 2, maxY(visible) - height - 60};
}

} // namespace

QByteArray encodeSaved(const Saved& saved) {
    const Json object{{"frame", encodeRect(saved.frame)}, {"screen", encodeRect(saved.screen)}};
    return QByteArray::fromStdString(object.dump());
}

std::optional<Saved> decodeSaved(const QByteArray& bytes) {
    const JsonParseResult parsed = parseJson(bytes);
    // Both keys must be known to exist before the lookups below, because operator[] on a const
    // JSON object may not be given a missing key.
    if (!parsed.ok() || !parsed.value.is_object() || !parsed.value.contains("frame") ||
        !parsed.value.contains("screen"))
        return std::nullopt;
    const std::optional<QRectF> frame = decodeRect(parsed.value["frame"]);
    const std::optional<QRectF> screen = decodeRect(parsed.value["screen"]);
    if (!frame || !screen)
        return std::nullopt;
    return Saved{*frame, *screen};
}

std::optional<Saved> saved(const QSettings& defaults) {
    const QVariant value = defaults.value(savedKey);
    // The stored type is compared exactly, since toByteArray would also convert a string.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return decodeSaved(value.toByteArray());
}

void setSaved(QSettings& defaults, const std::optional<Saved>& saved) {
    if (saved)
        defaults.setValue(savedKey, encodeSaved(*saved));
    else
        defaults.remove(savedKey);
    saveUserDefaults(defaults);
}

QRectF frame(PanelPosition position, const std::optional<Saved>& saved, QPointF mouse,
             const std::vector<Screen>& screens) {
    // Without a screen there is nothing to clamp to, and front() below needs a non-empty list. The
    // remembered size is returned here without the minimum applied.
    if (screens.empty())
        return saved ? QRectF(0, 0, saved->frame.width(), saved->frame.height())
                     : QRectF(0, 0, defaultWidth, defaultHeight);
    const auto underMouse = std::find_if(screens.begin(), screens.end(),
                                         [&](const Screen& s) { return contains(s.frame, mouse); });
    const Screen& target = underMouse != screens.end() ? *underMouse : screens.front();

    double width = defaultWidth;
    double height = defaultHeight;
    if (saved) {
        // Each side is raised to its minimum on its own: a saved 300 by 500 becomes 380 by 500.
        width = saved->frame.width() <= minimumWidth ? minimumWidth : saved->frame.width();
        height = saved->frame.height() <= minimumHeight ? minimumHeight : saved->frame.height();
    }

    QRectF bounds = target.visible;
    QPointF origin;
    switch (position) {
    case PanelPosition::center:
        origin = {midX(bounds) - width / 2, midY(bounds) - height / 2};
        break;
    case PanelPosition::top:
        origin = topOrigin(bounds, width, height);
        break;
    case PanelPosition::mouse:
        // The origin is the lower left corner, so subtracting the height hangs the panel below the
        // pointer: at y = 900 and height 440 it spans 460 to 900.
        origin = {mouse.x(), mouse.y() - height};
        break;
    case PanelPosition::last: {
        if (!saved) {
            origin = topOrigin(bounds, width, height);
            break;
        }
        // A screen is recognised by its whole frame, so one that was moved or resized since counts
        // as gone.
        const auto leftOn = std::find_if(screens.begin(), screens.end(),
                                         [&](const Screen& s) { return s.frame == saved->screen; });
        if (leftOn != screens.end()) {
            origin = saved->frame.topLeft();
            // The bounds must follow the screen found, or the clamp would pull the panel over to
            // the screen under the pointer.
            bounds = leftOn->visible;
            break;
        }
        // The screen it was left on is gone: the same relative place on the target screen.
        const QRectF& was = saved->screen;
        const QRectF& now = target.frame;
        // The centre keeps its fraction of the old screen: a centre at 480 of 1920 is a quarter,
        // so 640 on a 2560 wide screen at x = 0, and a 560 wide panel starts at 360. The lower
        // limit of 1 avoids dividing by a zero size.
        origin = {now.x() + (midX(saved->frame) - was.x()) / std::max(was.width(), 1.0) * now.width() -
                      width / 2,
                  now.y() + (midY(saved->frame) - was.y()) / std::max(was.height(), 1.0) * now.height() -
                      height / 2};
        break;
    }
    }
    return clamp(QRectF(origin.x(), origin.y(), width, height), bounds);
}

QRectF clamp(const QRectF& rect, const QRectF& bounds) {
    return ScreenPlacement::clamp(rect, bounds);
}

QRectF fromWindowSystem(const QRectF& rect, const QRectF& primary) {
    // Flipping y also swaps which edge names the rectangle, hence the height: on a primary screen
    // 1080 high at y = 0, y = 100 with height 200 becomes 780.
    const double bottom = primary.y() + primary.height();
    return {rect.x() - primary.x(), bottom - rect.y() - rect.height(), rect.width(), rect.height()};
}

// With a primary screen 1080 high at y = 0, pixel row 0 becomes 1079 and row 1079 becomes 0, both
// inside the half-open range that contains tests.
QPointF fromWindowSystem(QPointF point, const QRectF& primary) {
    // A pointer position names a pixel, a unit square: here it is named by its lower left corner, so the top
    // row of a screen still lies on it.
    return {point.x() - primary.x(), primary.y() + primary.height() - point.y() - 1};
}

QRectF toWindowSystem(const QRectF& rect, const QRectF& primary) {
    // The vertical flip is its own inverse, so 780 with height 200 returns to 100, provided the
    // same primary geometry is used both ways.
    const double bottom = primary.y() + primary.height();
    return {rect.x() + primary.x(), bottom - rect.y() - rect.height(), rect.width(), rect.height()};
}

} // namespace velto::PanelPlacement
