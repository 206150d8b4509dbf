#include "velto/theme/recording_indicator.h"

#include "base/unicode_text.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/overlay_window.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

using namespace std::chrono_literals;

constexpr int pillHeight = 30;
constexpr int topMargin = 50;
// Dot at 12, 10 wide, 8 before the label, and 12 after it.
constexpr int dotLeft = 12;
constexpr int dotSize = 10;
constexpr int labelLeft = dotLeft + dotSize + 8;
constexpr int widthBesideLabel = 42;
// The least room left on each side of a pill as wide as the screen.
constexpr int sideMargin = 16;
constexpr double pillRadius = 15;

// The text on one line: a line break would push half of it out of the pill.
QString onOneLine(QString text) {
    for (QChar& c : text) {
        if (UnicodeText::isLineBreak(c))
            c = u' ';
    }
    return text;
}

} // namespace

// The coloured dot at the pill's left end; it can pulse by fading between full and quarter opacity.
class PillDot final : public QWidget {
public:
    PillDot() {
        setFixedSize(dotSize, dotSize);
        pulse_.setStartValue(1.0);
        pulse_.setKeyValueAt(0.5, 0.25);
        pulse_.setEndValue(1.0);
        // 0.7 s each way, reversing, for ever.
        pulse_.setDuration(1400);
        pulse_.setLoopCount(-1);
        QObject::connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            opacity_ = value.toDouble();
            update();
        });
    }

    void setColor(const QColor& color) {
        color_ = color;
        update();
    }
    void setPulsing(bool pulsing) {
        pulse_.stop();
        opacity_ = 1.0;
        if (pulsing)
            pulse_.start();
        update();
    }
    bool isPulsing() const { return pulse_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QVariantAnimation pulse_;
    QColor color_;
    double opacity_ = 1.0;
};

RecordingIndicator::RecordingIndicator(ThemeManager& theme, Scheduler& scheduler, const WorkScreen& screens)
    : theme_(theme)
    , scheduler_(scheduler)
    , screens_(screens)
    , clock_(scheduler)
    , hideLater_(scheduler)
    , startedAt_(scheduler.clock().now()) {
}

RecordingIndicator::~RecordingIndicator() {
    dropPanel();
}

void RecordingIndicator::makeParts() {
    if (label_)
        return;
    label_ = std::make_unique<QLabel>();
    dot_ = std::make_unique<PillDot>();
    QFont font = label_->font();
    // Digits of the usual interface fonts are tabular already, so the running clock does not jitter.
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    label_->setFont(font);
    label_->setTextFormat(Qt::PlainText);
}

void RecordingIndicator::showRecording() {
    makeParts();
    startedAt_ = scheduler_.clock().now();
    show(SystemColor::red, true);
    updateClock();
    startClock();
}

void RecordingIndicator::showBusy(const QString& text) {
    clock_.cancel();
    makeParts();
    text_ = text;
    show(SystemColor::blue, true);
}

void RecordingIndicator::showMessage(const QString& text, bool isError) {
    clock_.cancel();
    makeParts();
    text_ = text;
    show(isError ? SystemColor::orange : SystemColor::green, false);
    hideLater_.schedule(isError ? 3000ms : 1500ms, [this] { hide(); });
}

void RecordingIndicator::hide() {
    clock_.cancel();
    hideLater_.cancel();
    if (dot_)
        dot_->setPulsing(false);
    dropPanel();
}

QString RecordingIndicator::text() const {
    return text_;
}

QString RecordingIndicator::shownText() const {
    return label_ ? label_->text() : QString();
}

bool RecordingIndicator::isPulsing() const {
    return dot_ && dot_->isPulsing();
}

QRect RecordingIndicator::frameFor(const QRect& visibleFrame, double labelWidth) {
    const int widest = std::max(visibleFrame.width() - 2 * sideMargin, widthBesideLabel);
    const int width = std::min(static_cast<int>(std::ceil(labelWidth)) + widthBesideLabel, widest);
    const int x = static_cast<int>(std::floor(visibleFrame.x() + visibleFrame.width() / 2.0 - width / 2.0));
    return QRect(x, visibleFrame.y() + topMargin, width, pillHeight);
}

void RecordingIndicator::show(SystemColor dotColor, bool pulsing) {
    hideLater_.cancel();
    if (!panel_)
        makePanel();
    dotColor_ = dotColor;
    dot_->setColor(ThemeColor::system(dotColor).resolve(systemAppearance()));
    dot_->setPulsing(pulsing);
    resize();
    // What the pill says now is spoken, an error above all, though the pill never takes the focus: a pill that
    // shows already says it anew as it would by showing.
    const bool shown = panel_->isVisible();
    panel_->show();
    panel_->raise();
    if (shown)
        announceShown(*panel_);
}

void RecordingIndicator::startClock() {
    // A repeating tick: each one schedules the next, and hide() or another state cancels the pending one.
    clock_.schedule(1000ms, [this] {
        updateClock();
        startClock();
    });
}

void RecordingIndicator::updateClock() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(scheduler_.clock().now() - startedAt_).count();
    text_ = QStringLiteral("Recording %1:%2  ·  tap to finish, Esc cancels")
                .arg(seconds / 60)
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    resize();
}

void RecordingIndicator::resize() {
    if (!panel_)
        return;
    const QScreen* screen = screens_.screen();
    if (!screen)
        return;
    const QFontMetricsF metrics(label_->font());
    const QString line = onOneLine(text_);
    const QRect frame = frameFor(screens_.visibleArea(*screen), metrics.horizontalAdvance(line));
    // A text too long for the screen is cut at its end, so that its start (what failed) stays readable.
    label_->setText(metrics.elidedText(line, Qt::ElideRight, frame.width() - widthBesideLabel));
    // A screen reader hears the whole text, also where the pill cuts it.
    panel_->setAccessibleName(line);
    const int labelHeight = label_->sizeHint().height();
    label_->setGeometry(labelLeft, (pillHeight - labelHeight) / 2, frame.width() - labelLeft, labelHeight);
    panel_->setGeometry(frame);
    content_->setGeometry(0, 0, frame.width(), pillHeight);
    panel_->update();
}

void RecordingIndicator::makePanel() {
    panel_ = std::make_unique<QWidget>();
    makeOverlayWindow(*panel_, OverlayInput::clickThrough);
    exposeAs(panel_.get(), QAccessible::AlertMessage, QString());
    panel_->setGeometry(0, 0, 240, pillHeight);
    content_ = new VisualEffectView(panel_.get());
    content_->setGeometry(0, 0, 240, pillHeight);
    // The pill keeps its own radius in every look but takes the look's material, border and solid colour.
    theme_.apply(*content_, pillRadius);
    dot_->setParent(content_);
    dot_->move(dotLeft, (pillHeight - dotSize) / 2);
    dot_->show();
    label_->setParent(content_);
    label_->show();
}

void RecordingIndicator::dropPanel() {
    if (!panel_)
        return;
    // The dot and the label live as long as the indicator; only the window goes.
    dot_->setParent(nullptr);
    label_->setParent(nullptr);
    content_ = nullptr;
    panel_.reset();
}

} // namespace velto
