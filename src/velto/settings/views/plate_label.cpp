#include "velto/settings/views/plate_label.h"

#include <QLabel>
#include <QPainter>

namespace velto {

namespace {

class PlateLabel final : public QLabel {
public:
    PlateLabel(const QString& text, const QColor& fill, const std::optional<QColor>& outline, double radius,
               QWidget* parent)
        : QLabel(text, parent)
        , fill_(fill)
        , outline_(outline)
        , radius_(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(outline_ ? QPen(*outline_, 1) : QPen(Qt::NoPen));
            painter.setBrush(fill_);
            const double inset = outline_ ? 0.5 : 0;
            painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius_, radius_);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor fill_;
    std::optional<QColor> outline_;
    double radius_;
};

} // namespace

QLabel* plateLabel(const QString& text, const QColor& fill, const std::optional<QColor>& outline, double radius,
                   QSize padding, QWidget* parent) {
    auto* label = new PlateLabel(text, fill, outline, radius, parent);
    const int border = outline ? 1 : 0;
    label->setContentsMargins(padding.width() + border, padding.height() + border, padding.width() + border,
                              padding.height() + border);
    return label;
}

} // namespace velto
