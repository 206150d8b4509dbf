/*
 * Shows styled pane text in a rounded overlay that the user can drag, resize at its edges, close
 * or expand. Mouse events on the panel and on the text view's viewport both end in handleMouse,
 * which records the pointer and the frame at the press and works out each later move from those
 * two. The pinned corner ties the rest together: the end of a drag chooses it, and the end of a
 * resize or a change of screens brings the panel back to it. The glide animates the window
 * position, so it has to be stopped before anything else places the panel.
 */
#include "velto/tmux_pip/tmux_pip_panel.h"

#include "velto/theme/overlay_window.h"
#include "velto/theme/screen_placement.h"
#include "velto/theme/symbol_images.h"
#include "velto/theme/theme_color.h"
#include "velto/tmux_pip/tmux_pip_geometry.h"

#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextEdit>

namespace velto {
namespace {

constexpr double cornerRadius = 14;
constexpr int buttonSize = 20;
// How close to an edge, in points, a press resizes instead of moving the panel.
constexpr int resizeMargin = 5;

QColor background() {
    return QColor::fromRgbF(0.11, 0.12, 0.14, 0.94);
}

QColor faintWhite() {
    return QColor::fromRgbF(1, 1, 1, 0.2);
}

QFont monospaced(double pointSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

Qt::CursorShape cursorFor(Qt::Edges edges) {
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Top left and bottom right lie on the diagonal that falls to the right; the other two
        // corners take the rising one.
        const bool falling =
            edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    if (horizontal)
        return Qt::SizeHorCursor;
    if (vertical)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

// Qt sends a double click in place of the second press, so it has to be listed beside the plain
// press.
bool isMouseEvent(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
           type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
}

} // namespace

PiPActionButton::PiPActionButton(const QString& symbolName, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent)
    , symbolName_(symbolName) {
    setToolTip(toolTip);
    // The button shows only a symbol, so the tool tip's words also serve as its name for assistive
    // tools.
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::NoFocus);
    // A child without a cursor of its own takes its parent's, and the panel's changes to resize
    // shapes near the edges.
    setCursor(Qt::ArrowCursor);
}

void PiPActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faintWhite(), 0.5));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45));
    // Inset by half the pen's width, so the outline is not cut off at the widget's border.
    painter.drawEllipse(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
    // Drawn for the screen the button is on, so the symbol stays sharp at any pixel ratio.
    const QImage symbol = symbolImage(symbolName_, {.pointSize = 10.5,
                                                    .weight = SymbolWeight::semibold,
                                                    .color = QColor::fromRgbF(0.95, 0.95, 0.95, 1.0),
                                                    .devicePixelRatio = devicePixelRatioF()});
    if (symbol.isNull())
        return;
    // The size in points, not pixels: an image 21 pixels wide at ratio 2 counts as 10.5 and starts
    // at (20 - 10.5) / 2 = 4.75.
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}

TmuxPiPPanel::TmuxPiPPanel(const QRect& frame, std::function<void()> onClose, std::function<void()> onExpand)
    : onClose_(std::move(onClose))
    , onExpand_(std::move(onExpand))
    , headerLabel_(new QLabel(this))
    , textView_(new QTextEdit(this))
    , closeButton_(new PiPActionButton(QStringLiteral("xmark"), QStringLiteral("Close PiP"), this))
    , expandButton_(new PiPActionButton(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                        QStringLiteral("Focus in Ghostty"), this))
    , glide_(this, "pos") {
    makeOverlayWindow(*this, OverlayInput::noFocus);
    setMinimumSize(TmuxPiPGeometry::minimumSize);
    setMaximumSize(TmuxPiPGeometry::maximumSize);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // as the pointer nears an edge.
    setMouseTracking(true);

    // Session and window names are shown literally, even when they contain characters that look
    // like markup.
    headerLabel_->setTextFormat(Qt::PlainText);
    headerLabel_->setFont(monospaced(9.5, QFont::Bold));
    QPalette headerPalette = headerLabel_->palette();
    headerPalette.setColor(QPalette::WindowText,
                           ThemeColor::system(SystemColor::green).resolve(Appearance::dark));
    headerLabel_->setPalette(headerPalette);

    for (PiPActionButton* button : {closeButton_, expandButton_}) {
        // A graphics effect can serve only one widget, so each button has its own. Both start
        // fully transparent and appear when the pointer enters the panel.
        auto* opacity = new QGraphicsOpacityEffect(button);
        opacity->setOpacity(0);
        button->setGraphicsEffect(opacity);
        // fadeButtons casts every member of this group to QPropertyAnimation, so no other kind of
        // animation may be added.
        fade_.addAnimation(new QPropertyAnimation(opacity, "opacity"));
    }
    // Calling an empty std::function throws, hence the test before each callback.
    QObject::connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    QObject::connect(expandButton_, &QAbstractButton::clicked, this, [this] {
        if (onExpand_)
            onExpand_();
    });

    // Pane text is shown as it is: never wrapped, never edited or selected, scrolled only by the program.
    textView_->setReadOnly(true);
    textView_->setTextInteractionFlags(Qt::NoTextInteraction);
    textView_->setFocusPolicy(Qt::NoFocus);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setLineWrapMode(QTextEdit::NoWrap);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the text view nor its viewport fills its background, so the one drawn in paintEvent
    // shows through.
    textView_->setAutoFillBackground(false);
    textView_->viewport()->setAutoFillBackground(false);
    // Each refresh replaces the whole document; an undo history would keep the old contents.
    textView_->document()->setUndoRedoEnabled(false);
    textView_->document()->setDocumentMargin(0);
    // Presses on the text move the panel like presses anywhere else on it.
    textView_->viewport()->installEventFilter(this);
    // The viewport would otherwise show a text cursor. It lies at least 10 points inside the
    // panel's sides and bottom, clear of the resize margin, so it needs no resize shapes.
    textView_->viewport()->setCursor(Qt::ArrowCursor);

    glide_.setDuration(220);
    glide_.setEasingCurve(QEasingCurve::OutCubic);

    setGeometry(frame);

    for (QScreen* screen : QGuiApplication::screens())
        followScreen(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, this,
                     [this](QScreen* screen) { followScreen(screen); });
    // Once the toolkit has moved the windows of the screen that went away.
    QObject::connect(
        qApp, &QGuiApplication::screenRemoved, this,
        [this] {
            if (isVisible())
                keepOnScreen();
        },
        Qt::QueuedConnection);
}

// Called for the screens present at construction and for each one added later. A hidden panel is
// left alone here, because the controller calls keepOnScreen before it shows the panel again.
void TmuxPiPPanel::followScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] {
        if (isVisible())
            keepOnScreen();
    });
}

TmuxPiPPanel::~TmuxPiPPanel() = default;

void TmuxPiPPanel::setHeader(const QString& session, const QString& window) {
    headerLabel_->setText(QStringLiteral("● TMUX: ") + session + QStringLiteral(" [") + window +
                          QStringLiteral("]"));
}

QString TmuxPiPPanel::headerText() const {
    return headerLabel_->text();
}

void TmuxPiPPanel::setText(const StyledText& text) {
    // One edit of the document and one repaint, so the pane never shows half replaced.
    textView_->setUpdatesEnabled(false);
    QTextCursor cursor(textView_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    for (const StyledRun& run : text) {
        // A fresh format for each run, so that no colour or font carries over from the run before.
        QTextCharFormat format;
        format.setForeground(run.color);
        format.setFont(run.font);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    // After the last insertion the cursor stands at the end of the text. Handing it to the view is
    // what makes the next call scroll to the newest output; the view's own cursor would not follow
    // by itself. An empty text just clears the pane.
    textView_->setTextCursor(cursor);
    textView_->ensureCursorVisible();
    textView_->setUpdatesEnabled(true);
}

QString TmuxPiPPanel::text() const {
    return textView_->toPlainText();
}

// Uses the size the panel has now, so the result has to be worked out again after a resize.
QPoint TmuxPiPPanel::targetOrigin(PiPCorner corner, const QScreen& screen) const {
    return TmuxPiPGeometry::cornerOrigin(corner, screen.availableGeometry(), size());
}

// Moves the panel without changing the pinned corner; callers that want a new pin set it first.
void TmuxPiPPanel::snapToCorner(PiPCorner corner, bool animated) {
    const QScreen* screen = currentScreen();
    if (!screen)
        return;
    const QPoint origin = targetOrigin(corner, *screen);
    // A glide still running would overwrite the position set below.
    glide_.stop();
    if (!animated) {
        move(origin);
        return;
    }
    // Starts from the present position, so a panel caught halfway goes on from there without a
    // jump.
    glide_.setStartValue(pos());
    glide_.setEndValue(origin);
    glide_.start();
}

void TmuxPiPPanel::snapToNearestCorner() {
    const QScreen* screen = currentScreen();
    if (!screen)
        return;
    // Pinned before the glide starts, so a resize or a screen change during it already leads to
    // the new corner.
    pinnedCorner_ = TmuxPiPGeometry::nearestCorner(screen->availableGeometry(), geometry());
    snapToCorner(pinnedCorner_, true);
}

// A panel wholly inside the nearest screen's available area stays put, even away from a corner;
// one that sticks out anywhere goes to its pinned corner. If the area shrinks from 1440 x 900 to
// 1280 x 800, a 460 x 280 panel at (960, 600) pinned bottom right moves to (800, 500).
void TmuxPiPPanel::keepOnScreen() {
    const QScreen* nearest = ScreenPlacement::screenNearest(geometry());
    if (!nearest || nearest->availableGeometry().contains(geometry()))
        return;
    glide_.stop();
    move(targetOrigin(pinnedCorner_, *nearest));
}

// Still null when there is no screen at all, so callers check the result.
QScreen* TmuxPiPPanel::currentScreen() const {
    QScreen* current = screen();
    return current ? current : QGuiApplication::primaryScreen();
}

bool TmuxPiPPanel::event(QEvent* event) {
    if (isMouseEvent(event->type()) && handleMouse(static_cast<const QMouseEvent&>(*event)))
        return true;
    return QWidget::event(event);
}

bool TmuxPiPPanel::eventFilter(QObject* watched, QEvent* event) {
    // Returning false lets the viewport handle the event as usual; true ends it here.
    if (watched == textView_->viewport() && isMouseEvent(event->type()))
        return handleMouse(static_cast<const QMouseEvent&>(*event));
    return QWidget::eventFilter(watched, event);
}

// Presses on the buttons never come here: the buttons take their own events, double clicks included.
bool TmuxPiPPanel::handleMouse(const QMouseEvent& event) {
    // Global, because the local position is relative to either the panel or the viewport, and the
    // panel itself moves under the pointer during a drag.
    const QPointF pointer = event.globalPosition();
    switch (event.type()) {
    case QEvent::MouseButtonDblClick:
        if (event.button() != Qt::LeftButton)
            return false;
        // A release still follows the double click; with the press cleared it neither snaps nor
        // pins anything.
        isPressed_ = false;
        if (onExpand_)
            onExpand_();
        return true;
    case QEvent::MouseButtonPress:
        if (event.button() != Qt::LeftButton)
            return false;
        // Stopped before the frame is recorded, so that the panel does not glide away from the
        // frame the drag is measured against.
        glide_.stop();
        initialMouseLocation_ = pointer;
        initialFrame_ = geometry();
        isPressed_ = true;
        isDraggingWindow_ = false;
        resizeEdges_ = edgesAt(mapFromGlobal(pointer).toPoint());
        return true;
    case QEvent::MouseMove: {
        // Without a recorded press and a held left button this is plain hovering, which only
        // updates the cursor.
        if (!isPressed_ || !(event.buttons() & Qt::LeftButton)) {
            setCursor(cursorFor(edgesAt(mapFromGlobal(pointer).toPoint())));
            return false;
        }
        const QPointF delta = pointer - initialMouseLocation_;
        // The edges were fixed at the press, so the gesture stays a resize wherever the pointer
        // goes, and it needs no threshold.
        if (resizeEdges_) {
            setGeometry(TmuxPiPGeometry::resizedFrame(initialFrame_, resizeEdges_, delta.toPoint()));
            return true;
        }
        // Once set, this holds until the release: moving back near the press does not end the
        // drag. The full distance from the press then applies, so a first move of 4 points shifts
        // the panel by 4.
        if (!isDraggingWindow_ && TmuxPiPGeometry::passesDragThreshold(initialMouseLocation_, pointer))
            isDraggingWindow_ = true;
        if (!isDraggingWindow_)
            return false;
        move(initialFrame_.topLeft() + delta.toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (event.button() != Qt::LeftButton || !isPressed_)
            return false;
        isPressed_ = false;
        // The end of a resize keeps the pinned corner anchored; the end of a drag pins a new one.
        if (resizeEdges_) {
            resizeEdges_ = {};
            // A resize can leave the panel off its place. Pinned bottom right at x 960 and widened
            // from 460 to 500 by its right edge, it glides to 1440 - 500 - 20 = 920.
            snapToCorner(pinnedCorner_, true);
            return true;
        }
        // A click that never became a drag leaves the pin and the position as they are.
        if (!isDraggingWindow_)
            return false;
        isDraggingWindow_ = false;
        snapToNearestCorner();
        return true;
    }
    default:
        return false;
    }
}

// At a width of 460, x from 0 to 4 is the left edge and 455 to 459 the right; near a corner two
// edges combine. The minimum size is far larger than both margins together, so opposite edges are
// never returned at once.
Qt::Edges TmuxPiPPanel::edgesAt(const QPoint& position) const {
    Qt::Edges edges;
    if (position.x() < resizeMargin)
        edges |= Qt::LeftEdge;
    if (position.x() >= width() - resizeMargin)
        edges |= Qt::RightEdge;
    if (position.y() < resizeMargin)
        edges |= Qt::TopEdge;
    if (position.y() >= height() - resizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void TmuxPiPPanel::enterEvent(QEnterEvent* event) {
    fadeButtons(1, 150);
    QWidget::enterEvent(event);
}

// Moving onto a child, such as a button, does not count as leaving the panel, so the buttons stay
// visible under the pointer.
void TmuxPiPPanel::leaveEvent(QEvent* event) {
    fadeButtons(0, 200);
    QWidget::leaveEvent(event);
}

// No start value is set, so each animation begins at the current opacity: a fade in interrupted at
// 0.4 fades out from 0.4.
void TmuxPiPPanel::fadeButtons(double opacity, int durationMs) {
    fade_.stop();
    for (int i = 0; i < fade_.animationCount(); ++i) {
        auto* animation = static_cast<QPropertyAnimation*>(fade_.animationAt(i));
        animation->setDuration(durationMs);
        animation->setEndValue(opacity);
    }
    fade_.start();
}

void TmuxPiPPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faintWhite(), 1));
    painter.setBrush(background());
    // Inset by half the one-point pen, so the whole outline falls inside the window.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

// The header and the buttons keep their distance to the top; the text fills the rest with a margin.
void TmuxPiPPanel::resizeEvent(QResizeEvent* event) {
    const int w = width();
    const int h = height();
    // At a width of 460 the header spans 36 to 424, between the close button ending at 28 and the
    // expand button starting at 432. The text below is 440 wide.
    headerLabel_->setGeometry(36, 8, w - 72, 16);
    closeButton_->setGeometry(8, 5, buttonSize, buttonSize);
    expandButton_->setGeometry(w - 28, 5, buttonSize, buttonSize);
    textView_->setGeometry(10, 28, w - 20, h - 38);
    QWidget::resizeEvent(event);
}

} // namespace velto
