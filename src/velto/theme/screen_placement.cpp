#include "velto/theme/screen_placement.h"

#include "velto/theme/work_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::ScreenPlacement {
namespace {

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// The gap between two rectangles; 0 where they touch or overlap.
double distance(const QRect& a, const QRect& b) {
    const double dx = std::max({0, a.left() - (b.left() + b.width()), b.left() - (a.left() + a.width())});
    const double dy = std::max({0, a.top() - (b.top() + b.height()), b.top() - (a.top() + a.height())});
    return std::hypot(dx, dy);
}

std::vector<QRect> visibleAreas(const QList<QScreen*>& screens) {
    std::vector<QRect> areas;
    for (const QScreen* screen : screens)
        areas.push_back(screen->availableGeometry());
    return areas;
}

// Watches a decorated window: from each showing until the window manager has framed it.
class FramedWindowKeeper final : public QObject {
public:
    explicit FramedWindowKeeper(QWidget& window)
        : QObject(&window)
        , window_(window) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            framing_ = true;
            // The window system's own window exists once the widget is shown; its exposure follows the
            // window manager's framing.
            if (QWindow* handle = window_.windowHandle(); handle && handle != watchedHandle_) {
                handle->installEventFilter(this);
                watchedHandle_ = handle;
            }
        } else if (framing_ && (event->type() == QEvent::Expose || event->type() == QEvent::Move)) {
            keepWhole();
        }
        return false;
    }

private:
    void keepWhole() {
        const QRect frame = window_.frameGeometry();
        const QRect inside = window_.geometry();
        // Until the window manager tells the decorations, the frame is the window itself.
        if (frame == inside)
            return;
        framing_ = false;
        QScreen* screen = screenNearest(frame);
        if (!screen)
            return;
        QRect bounds = screen->availableGeometry();
        // At a scale other than 1 the toolkit counts the window and its decorations in whole scaled pixels,
        // each edge rounded from the device's pixels: a scaled pixel of room on every side keeps the frame
        // that the device shows inside.
        if (screen->devicePixelRatio() != 1)
            bounds.adjust(1, 1, -1, -1);
        const QRect fitted = clamp(QRectF(frame), QRectF(bounds)).toRect();
        if (fitted == frame)
            return;
        const QMargins decorations(inside.left() - frame.left(), inside.top() - frame.top(),
                                   frame.right() - inside.right(), frame.bottom() - inside.bottom());
        window_.setGeometry(fitted.marginsRemoved(decorations));
    }

    QWidget& window_;
    QObject* watchedHandle_ = nullptr;
    bool framing_ = false;
};

} // namespace

QRectF clamp(const QRectF& rect, const QRectF& bounds) {
    const double width = std::min(rect.width(), bounds.width());
    const double height = std::min(rect.height(), bounds.height());
    const double x = std::min(std::max(rect.x(), bounds.x()), bounds.x() + bounds.width() - width);
    const double y = std::min(std::max(rect.y(), bounds.y()), bounds.y() + bounds.height() - height);
    return {x, y, width, height};
}

std::optional<std::size_t> mostOverlapped(const QRect& rect, const std::vector<QRect>& areas) {
    std::optional<std::size_t> best;
    qint64 bestOverlap = 0;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const qint64 shared = overlap(rect, areas[i]);
        if (shared > bestOverlap) {
            best = i;
            bestOverlap = shared;
        }
    }
    return best;
}

std::optional<std::size_t> nearest(const QRect& rect, const std::vector<QRect>& areas) {
    if (const std::optional<std::size_t> holding = mostOverlapped(rect, areas))
        return holding;
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const double gap = distance(rect, areas[i]);
        if (gap < bestDistance) {
            best = i;
            bestDistance = gap;
        }
    }
    return best;
}

QRect keptWhole(const QRect& frame, const std::vector<QRect>& areas) {
    if (std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return area.contains(frame); }))
        return frame;
    const std::optional<std::size_t> target = nearest(frame, areas);
    if (!target)
        return frame;
    return clamp(QRectF(frame), QRectF(areas[*target])).toRect();
}

QList<QScreen*> screens() {
    QList<QScreen*> all = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::stable_partition(all.begin(), all.end(),
                          [primary](const QScreen* screen) { return screen == primary; });
    return all;
}

QScreen* screenNearest(const QRect& rect) {
    const QList<QScreen*> all = screens();
    const std::optional<std::size_t> index = nearest(rect, visibleAreas(all));
    return index ? all[static_cast<qsizetype>(*index)] : nullptr;
}

QRect keptOnScreens(const QRect& frame) {
    return keptWhole(frame, visibleAreas(screens()));
}

void keepFramedWindowWhole(QWidget& window) {
    new FramedWindowKeeper(window);
}

void keepOnScreensWhileShown(QWidget& window, const WorkScreen& screens) {
    const auto placeAgain = [&window, &screens] {
        if (!window.isVisible())
            return;
        // The areas the window opened in, read again at each change.
        std::vector<QRect> areas;
        for (const QScreen* screen : ScreenPlacement::screens())
            areas.push_back(screens.visibleArea(*screen));
        const QRect kept = keptWhole(window.geometry(), areas);
        if (kept != window.geometry())
            window.setGeometry(kept);
    };
    const auto follow = [&window, placeAgain](QScreen* screen) {
        QObject::connect(screen, &QScreen::availableGeometryChanged, &window, placeAgain);
    };
    for (QScreen* screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, &window, follow);
    // Once the toolkit has moved the windows of the screen that went away to another.
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &window, placeAgain, Qt::QueuedConnection);
}

} // namespace velto::ScreenPlacement
