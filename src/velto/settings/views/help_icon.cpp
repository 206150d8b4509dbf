#include "velto/settings/views/help_icon.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/theme/symbol_images.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace velto {

namespace {

constexpr int arrowDepth = 8;
constexpr int popoverWidth = 280;
constexpr int popoverPadding = 14;

} // namespace

// The popover: a frame with an arrow towards its icon, holding the help text wrapped to 280 points. Closing
// it on its own (a click elsewhere, Escape, another application becoming active) clears the model's active
// help text. It takes neither the pointer nor the keyboard: a pop-up window would take the click that closes
// it, and Qt hands that click on to what it was aimed at only after the release has gone elsewhere, so the
// click would be lost. It watches the application's presses instead and lets every one of them through.
class HelpPopover final : public QFrame {
public:
    HelpPopover(const QString& text, PopoverEdge edge, std::function<void()> closedBySystem)
        : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
        , text_(text)
        , edge_(edge)
        , closedBySystem_(std::move(closedBySystem)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                close();
        });
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        const int arrow = arrowDepth;
        layout->setContentsMargins(popoverPadding + (edge == PopoverEdge::leading ? arrow : 0),
                                   popoverPadding + (edge == PopoverEdge::top ? arrow : 0),
                                   popoverPadding + (edge == PopoverEdge::trailing ? arrow : 0),
                                   popoverPadding + (edge == PopoverEdge::bottom ? arrow : 0));
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("helpText"));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(12);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: rgb(237, 237, 239); background: transparent;"));
        label->setFixedWidth(popoverWidth - 2 * popoverPadding);
        layout->addWidget(label);
        const bool sideways = edge == PopoverEdge::leading || edge == PopoverEdge::trailing;
        setFixedWidth(popoverWidth + (sideways ? arrow : 0));
        adjustSize();
    }

    // Places the popover beside `anchor` (global coordinates) on the side opposite its arrow.
    void placeAt(const QRect& anchor) {
        const QSize s = size();
        QPoint at;
        switch (edge_) {
        case PopoverEdge::bottom:
            at = QPoint(anchor.center().x() - s.width() / 2, anchor.top() - s.height());
            break;
        case PopoverEdge::top:
            at = QPoint(anchor.center().x() - s.width() / 2, anchor.bottom() + 1);
            break;
        case PopoverEdge::trailing:
            at = QPoint(anchor.left() - s.width(), anchor.center().y() - s.height() / 2);
            break;
        case PopoverEdge::leading:
            at = QPoint(anchor.right() + 1, anchor.center().y() - s.height() / 2);
            break;
        }
        move(at);
    }

    // Closed by the icon itself: not a dismissal by the system.
    void closeQuietly() {
        closedBySystem_ = nullptr;
        close();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPolygonF arrow;
        const double a = arrowDepth;
        switch (edge_) {
        case PopoverEdge::bottom:
            body.setBottom(body.bottom() - a);
            arrow << QPointF(body.center().x() - a, body.bottom()) << QPointF(body.center().x(), body.bottom() + a)
                  << QPointF(body.center().x() + a, body.bottom());
            break;
        case PopoverEdge::top:
            body.setTop(body.top() + a);
            arrow << QPointF(body.center().x() - a, body.top()) << QPointF(body.center().x(), body.top() - a)
                  << QPointF(body.center().x() + a, body.top());
            break;
        case PopoverEdge::trailing:
            body.setRight(body.right() - a);
            arrow << QPointF(body.right(), body.center().y() - a) << QPointF(body.right() + a, body.center().y())
                  << QPointF(body.right(), body.center().y() + a);
            break;
        case PopoverEdge::leading:
            body.setLeft(body.left() + a);
            arrow << QPointF(body.left(), body.center().y() - a) << QPointF(body.left() - a, body.center().y())
                  << QPointF(body.left(), body.center().y() + a);
            break;
        }
        QPainterPath path;
        path.addRoundedRect(body, 8, 8);
        QPainterPath tip;
        tip.addPolygon(arrow);
        tip.closeSubpath();
        path = path.united(tip);
        painter.setPen(QPen(Theme::borderStrong, 1));
        painter.setBrush(QColor(44, 44, 48));
        painter.drawPath(path);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto* pressed = static_cast<QWidget*>(watched);
        // A press on the popover itself keeps it; a press on an icon of the same text is that icon's to
        // handle (it closes the popover). Any other press closes it and goes on to where it was aimed.
        if (pressed->window() == this)
            return false;
        if (const auto* icon = qobject_cast<const HelpIcon*>(pressed); icon && icon->helpText() == text_)
            return false;
        close();
        return false;
    }

    void closeEvent(QCloseEvent* event) override {
        QFrame::closeEvent(event);
        if (const auto closed = std::exchange(closedBySystem_, nullptr))
            closed();
    }

private:
    QString text_;
    PopoverEdge edge_;
    std::function<void()> closedBySystem_;
};

HelpIcon::HelpIcon(SettingsModel& model, QString text, double size, PopoverEdge edge, QWidget* parent)
    : QAbstractButton(parent)
    , model_(model)
    , text_(std::move(text))
    , size_(size)
    , edge_(edge) {
    setToolTip(text_);
    // The icon shows nothing but the text it opens.
    setAccessibleName(text_);
    setCursor(Qt::ArrowCursor);
    // Reached by Tab; Space or Return opens the text, Escape closes it (the popover watches for it).
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        model_.setActiveHelpText(isOpen() ? std::nullopt : std::optional<QString>(text_));
    });
    modelChanges_ = connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == SettingsProperty::activeHelpText)
            follow();
    });
}

HelpIcon::~HelpIcon() {
    disconnect(modelChanges_);
    if (popover_)
        popover_->closeQuietly();
}

bool HelpIcon::isOpen() const {
    return model_.activeHelpText() == text_;
}

QWidget* HelpIcon::popover() const {
    return popover_.data();
}

QSize HelpIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * 1.25));
    return {side, side};
}

void HelpIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage image = symbolImage(u"info.circle", SymbolStyle{.pointSize = size_,
                                                                  .color = isOpen() ? Theme::accentBlue : Theme::textMuted,
                                                                  .devicePixelRatio = devicePixelRatioF()});
    const QSizeF drawn = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), image);
    paintFocusRing(painter, this, QRectF(rect()), height() / 2.0);
}

void HelpIcon::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HelpIcon::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    follow();
}

void HelpIcon::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    follow();
}

void HelpIcon::follow() {
    update();
    const bool open = isOpen() && isVisible();
    if (open == bool(popover_))
        return;
    if (!open) {
        popover_->closeQuietly();
        return;
    }
    popover_ = new HelpPopover(text_, edge_, [model = &model_] { model->setActiveHelpText(std::nullopt); });
    popover_->placeAt(QRect(mapToGlobal(QPoint(0, 0)), size()));
    popover_->show();
}

} // namespace velto

#include "moc_help_icon.cpp"
