#include "velto/settings/views/setting_controls.h"

#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/settings_palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace velto {

QFrame* hairline(QWidget* parent, double opacity, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    QColor colour(255, 255, 255);
    // The system's separator colour on a dark page, at the divider's opacity.
    colour.setAlphaF(static_cast<float>(0.34 * opacity));
    // Painted from the palette: a style sheet per divider would cost every page a style of its own.
    line->setFrameShape(QFrame::NoFrame);
    fillBackground(line, colour);
    return line;
}

void fillBackground(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette background = widget->palette();
    background.setColor(QPalette::Window, colour);
    widget->setPalette(background);
}

QVBoxLayout* tightColumn(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

QWidget* replaceContent(QWidget* owner, QWidget*& content) {
    if (content) {
        content->hide();
        content->deleteLater();
    }
    content = new QWidget(owner);
    // At the top: what the owner keeps below its content stays below it.
    if (auto* box = qobject_cast<QBoxLayout*>(owner->layout()))
        box->insertWidget(0, content);
    else
        owner->layout()->addWidget(content);
    return content;
}

QVBoxLayout* replacePaneContent(QWidget* pane, QWidget*& content) {
    auto* column = new QVBoxLayout(replaceContent(pane, content));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    return column;
}

namespace {

// A window inherits no colours from the widget that opens it, and the style draws menus and a picker's list in
// the desktop's light colours wherever a colour is not set on them explicitly; a picker gives its list those
// colours again whenever its own change. So every colour is set on each pop-up as it shows.
class PopUpColours final : public QObject {
public:
    explicit PopUpColours(QWidget* content)
        : QObject(content)
        , content_(content) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        auto* popUp = qobject_cast<QWidget*>(watched);
        if (!popUp || !popUp->isWindow() || !opensFromContent(popUp))
            return false;
        // A picker's list takes the picker's own colours; anything else the content's.
        auto* picker = qobject_cast<QComboBox*>(popUp->parentWidget());
        QPalette colours = picker ? picker->palette() : content_->palette();
        colours.setResolveMask(~QPalette::ResolveMask(0));
        popUp->setPalette(colours);
        if (QAbstractItemView* rows = picker ? picker->view() : nullptr)
            rows->setPalette(colours);
        return false;
    }

private:
    // Whether `popUp` was opened from inside the content (a submenu from a menu opened there too), or is a
    // dialog over the content's window.
    bool opensFromContent(const QWidget* popUp) const {
        const QWidget* opener = popUp->parentWidget();
        if (opener && opener == content_->window() && qobject_cast<const QDialog*>(popUp))
            return true;
        for (; opener; opener = opener->parentWidget()) {
            if (opener == content_)
                return true;
        }
        return false;
    }

    QWidget* content_;
};

} // namespace

void dressPopUps(QWidget* content) {
    new PopUpColours(content);
}

void styleText(QWidget* label, double pixelSize, QFont::Weight weight, const QColor& color, bool monospaced) {
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPixelSize(static_cast<int>(pixelSize + 0.5));
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    // A disabled control keeps the window's muted text, so that it looks disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Theme::textMuted);
    label->setPalette(palette);
}

QLabel* accentBadge(const QString& text, const QColor& accent, QSize padding) {
    const auto tinted = [&accent](double alpha) {
        QColor colour = accent;
        colour.setAlphaF(static_cast<float>(alpha));
        return colour;
    };
    QLabel* badge = plateLabel(text, tinted(0.12), tinted(0.3), 4, padding);
    styleText(badge, 11, QFont::Bold, accent, true);
    badge->setAlignment(Qt::AlignCenter);
    return badge;
}

namespace {

// Room around the switch's track for its focus ring.
constexpr int focusRingRoom = 2;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    // Reached by Tab and toggled by Space; a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const {
    return QSize(32, 18) + 2 * QSize(focusRingRoom, focusRingRoom);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFocusRing(painter, this, QRectF(rect()), height() / 2.0);
    const QRectF track = QRectF(rect()).adjusted(focusRingRoom + 0.5, focusRingRoom + 0.5, -focusRingRoom - 0.5,
                                                 -focusRingRoom - 0.5);
    const double radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accentBlue : QColor(255, 255, 255, 46));
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 3;
    const double x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

FlatButton::FlatButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFlat(true);
}

void FlatButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    paintFocusRing(painter, this, QRectF(rect()), 4);
}

StatusDot::StatusDot(const QColor& colour, int diameter, QWidget* parent)
    : QWidget(parent)
    , colour_(colour) {
    setFixedSize(diameter, diameter);
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_);
    painter.drawEllipse(QRectF(rect()));
}

SettingSection::SettingSection(const QString& title, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* layout = tightColumn(this);
    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("sectionTitle"));
    styleText(heading_, 11, QFont::Bold, Theme::textMuted);
    heading_->setContentsMargins(0, 0, 0, 8);
    setTitle(title);
    layout->addWidget(heading_);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    layout->addLayout(content_);
}

void SettingSection::add(QWidget* content) {
    content_->addWidget(content);
}

void SettingSection::setTitle(const QString& title) {
    heading_->setText(title.toUpper());
}

SettingRow::SettingRow(SettingsModel& model, const QString& title, const std::optional<QString>& description,
                       QWidget* content, QWidget* parent)
    : QWidget(parent) {
    QVBoxLayout* layout = tightColumn(this);
    auto* heading = new QWidget;
    auto* titleAndIcon = new QHBoxLayout(heading);
    titleAndIcon->setContentsMargins(0, 0, 0, 0);
    titleAndIcon->setSpacing(6);
    auto* label = new WrappingLabel(title, heading);
    label->setObjectName(QStringLiteral("rowTitle"));
    styleText(label, 13, QFont::Medium, Theme::textPrimary);
    titleAndIcon->addWidget(label);
    if (description && !description->isEmpty())
        titleAndIcon->addWidget(new HelpIcon(model, *description, 11.5, PopoverEdge::trailing, heading));
    // 18 on either side of a flexible space of at least 16.
    QWidget* line = besideOrUnder(heading, content, 18 + 16 + 18);
    line->layout()->setContentsMargins(0, 7, 0, 7);
    // The row's controls go by its title.
    nameUnnamedControls(content, title);
    layout->addWidget(line);
    layout->addWidget(hairline(this));
}

QWidget* besideOrUnder(QWidget* leading, QWidget* trailing, int gap) {
    auto* line = new QWidget;
    auto* parts = new ReflowingLayout(gap, 6, true, line);
    parts->addWidget(leading);
    if (trailing)
        parts->addWidget(trailing);
    return line;
}

void setPickerWidth(QComboBox* picker, int width) {
    picker->setMinimumWidth(width);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace velto

#include "moc_setting_controls.cpp"
