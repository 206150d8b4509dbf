#include "velto/leader/screen_color_sampler.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <functional>

namespace velto {

// One screen's overlay: the screen's picture, the crosshair and the magnifier.
class ColorSamplerOverlay final : public QWidget {
public:
    using Finish = std::function<void(const std::optional<QColor>&)>;

    ColorSamplerOverlay(QScreen& screen, Finish finish)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
        , picture_(screen.grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32))
        , finish_(std::move(finish)) {
        setAttribute(Qt::WA_DeleteOnClose);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setGeometry(screen.geometry());
    }

    void showWithKeyboard() {
        show();
        raise();
        activateWindow();
        // The program is a background agent: without the grab another window would keep the keys.
        grabKeyboard();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(rect(), picture_);
        if (!rect().contains(pointer_))
            return;
        // A magnified square of the pixels around the pointer, beside it.
        constexpr int pixels = 11;
        constexpr int zoom = 10;
        const QPoint source = pixelAt(pointer_);
        const QRect sourceRect(source.x() - pixels / 2, source.y() - pixels / 2, pixels, pixels);
        QRect lens(pointer_ + QPoint(20, 20), QSize(pixels * zoom, pixels * zoom));
        if (!rect().contains(lens))
            lens.moveBottomRight(pointer_ - QPoint(20, 20));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(lens, picture_.copy(sourceRect));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(lens.adjusted(0, 0, -1, -1));
        const QRect centre(lens.topLeft() + QPoint(pixels / 2 * zoom, pixels / 2 * zoom), QSize(zoom, zoom));
        painter.setPen(QPen(Qt::red, 1));
        painter.drawRect(centre.adjusted(0, 0, -1, -1));
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        pointer_ = event->position().toPoint();
        update();
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint pixel = pixelAt(event->position().toPoint());
        if (picture_.valid(pixel))
            finish_(QColor(picture_.pixel(pixel)));
        else
            finish_(std::nullopt);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            finish_(std::nullopt);
    }

private:
    // The picture's pixel under a point of the widget; the picture has the screen's device pixels.
    QPoint pixelAt(QPoint point) const {
        const qreal ratio = width() > 0 ? static_cast<qreal>(picture_.width()) / width() : 1.0;
        return (QPointF(point) * ratio).toPoint();
    }

    QImage picture_;
    Finish finish_;
    QPoint pointer_{-1, -1};
};

ScreenColorSampler::~ScreenColorSampler() {
    for (const QPointer<ColorSamplerOverlay>& overlay : overlays_)
        delete overlay.data();
}

void ScreenColorSampler::sample(std::function<void(const QColor&)> picked) {
    picked_ = std::move(picked);
    if (!overlays_.empty())
        return;
    for (QScreen* screen : QGuiApplication::screens())
        overlays_.emplace_back(
            new ColorSamplerOverlay(*screen, [this](const std::optional<QColor>& color) { finish(color); }));
    // Every screen gets its overlay, and clicks go to the one under the pointer; one overlay takes the keys.
    for (const QPointer<ColorSamplerOverlay>& overlay : overlays_)
        overlay->show();
    if (!overlays_.empty())
        overlays_.front()->showWithKeyboard();
}

void ScreenColorSampler::finish(const std::optional<QColor>& color) {
    const std::function<void(const QColor&)> picked = std::exchange(picked_, nullptr);
    for (const QPointer<ColorSamplerOverlay>& overlay : std::exchange(overlays_, {}))
        if (overlay)
            overlay->close();
    // The picture is the screen's own pixels, which the desktop shows as sRGB.
    if (color && picked)
        picked(*color);
}

} // namespace velto
