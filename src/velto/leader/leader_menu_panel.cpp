/*
 * Builds and paints the floating menu of leader mode: a header above command cells in two columns.
 * Each show throws away the old rows, builds new ones, sizes the window from the command count and
 * fades it in. A dismissal fades it out and hides it at the end, unless a later show or dismissal
 * has raised the shared counter. A click goes from a cell through the callback the cell was given
 * to the panel's current selection handler. Label colours are stored in palettes, so a change of
 * look must set them again, while badges choose theirs on each paint.
 */
#include "velto/leader/leader_menu_panel.h"

#include "velto/leader/leader_menu_layout.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace velto {
namespace {

// The system green of submenu badges.
const QColor systemGreen(0x34, 0xC7, 0x59);

VeltoThemeTokens currentTokens(const ThemeManager& theme) {
    return ThemeManager::tokens(theme.currentStyle());
}

// The appearance the panel's background gives the text on it.
Appearance appearanceOf(const QWidget& widget) {
    // The walk starts at the widget itself and the nearest background wins. A widget must already
    // be parented into the panel to get the panel's answer; otherwise it falls through to the
    // system's appearance.
    for (const QWidget* w = &widget; w; w = w->parentWidget())
        if (const auto* background = dynamic_cast<const VisualEffectView*>(w))
            return background->contentAppearance();
    return systemAppearance();
}

// Works on its own copy, so the shared green constant stays opaque.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

// Changes the one colour role a label draws its text with and keeps the rest of its palette.
void setTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// Starts from the application's font, so that the family stays the user's and only size and weight
// differ.
QFont systemFont(double pointSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

KeyBadgeView::KeyBadgeView(ThemeManager& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme) {
    setFixedSize(24, 20);
}

void KeyBadgeView::setKey(const QString& key) {
    key_ = key;
    update();
}

void KeyBadgeView::setSubmenu(bool isSubmenu) {
    isSubmenu_ = isSubmenu;
    update();
}

void KeyBadgeView::paintEvent(QPaintEvent*) {
    QColor fill;
    QColor stroke;
    QColor text;
    // Submenu badges have the same green in every look: neither the theme nor the background is
    // asked.
    if (isSubmenu_) {
        fill = withAlpha(systemGreen, 0.14);
        stroke = withAlpha(systemGreen, 0.4);
        text = systemGreen;
    } else {
        // Looked up on every paint, so after a change of look a badge needs no more than an
        // update.
        const VeltoThemeTokens tokens = currentTokens(theme_);
        const Appearance appearance = appearanceOf(*this);
        fill = tokens.badgeBgColor.resolve(appearance);
        stroke = tokens.badgeBorderColor.resolve(appearance);
        text = tokens.badgeTextColor.resolve(appearance);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget: a 24 by
    // 20 badge gets a path from 0.5 to 23.5 across and 0.5 to 19.5 down. Without it the outer half
    // of the line would be cut off.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    painter.fillPath(path, fill);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(text);
    const QString shown = leader_menu::badgeText(key_);
    const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, shown);
    // Whole-pixel centring, half a pixel up.
    const double x = std::round((width() - size.width()) * 0.5);
    // A text 7 wide and 13 high in the 24 by 20 badge gets x = 8.5 rounded to 9, and y = 3.5
    // rounded to 4, less 0.5, which is 3.5.
    const double y = std::round((height() - size.height()) * 0.5) - 0.5;
    painter.drawText(QRectF(QPointF(x, y), size), Qt::AlignCenter, shown);
}

// The row keeps its own copy of the command, so it does not depend on the list passed to the
// panel's show once that call has returned.
CommandRowView::CommandRowView(ThemeManager& theme, const LeaderCommand& command, bool isSubmenu,
                               std::function<void(const LeaderCommand&)> onSelect, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , command_(command)
    , onSelect_(std::move(onSelect))
    , badge_(new KeyBadgeView(theme, this))
    , label_(new QLabel(this)) {
    setFixedHeight(30);
    setAttribute(Qt::WA_Hover);
    badge_->setKey(command.key);
    badge_->setSubmenu(isSubmenu);
    // The key is painted: a screen reader hears it with the title.
    exposeAs(this, QAccessible::ListItem,
             leader_menu::badgeText(command.key) + QLatin1Char(' ') + leader_menu::rowLabel(command));
    label_->setFont(systemFont(12.5, QFont::Normal));
    label_->setText(leader_menu::rowLabel(command));
    // Long titles are cut at the end rather than widening the column.
    label_->setMinimumWidth(0);
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(8);
    layout->addWidget(badge_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 1, Qt::AlignVCenter);
    // Works this early because the parent given to the constructor already leads up to the panel's
    // background.
    restyle();
}

// The title's colour sits in the label's palette and has to be worked out again; the badge only
// needs a repaint.
void CommandRowView::restyle() {
    setTextColor(*label_, currentTokens(theme_).labelColor.resolve(appearanceOf(*this)));
    badge_->update();
}

void CommandRowView::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void CommandRowView::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void CommandRowView::mouseReleaseEvent(QMouseEvent* event) {
    // The row that took the press gets the release: a press dragged out of the row selects nothing.
    if (rect().contains(event->position().toPoint()) && onSelect_)
        onSelect_(command_);
}

void CommandRowView::paintEvent(QPaintEvent*) {
    // The row itself draws nothing but the highlight. The badge and the title are child widgets
    // and are painted over it.
    if (!hovered_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.08));
}

// Builds the parts that last as long as the panel. The row area stays empty, and the size given
// here stands only until show sets the frame.
LeaderMenuPanel::LeaderMenuPanel(ThemeManager& theme, const WorkScreen& screens)
    : VeltoPanel(theme, screens, QRect(0, 0, 480, 260), 16, false)
    , theme_(theme)
    , screens_(screens)
    , titleLabel_(new QLabel)
    , hintLabel_(new QLabel(QStringLiteral("Esc cancel")))
    , stack_(new QWidget)
    , fade_(this, "windowOpacity") {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The frame follows the row count alone; the contents fit it, never the other way round.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    // Everything visible is laid out inside the background, which is what lets appearanceOf find
    // it from any cell.
    outer->addWidget(&backgroundView());

    auto* container = new QVBoxLayout(&backgroundView());
    // The top and bottom margins of 14, the header's 22 and the gaps of 8 and 10 come to 68.
    // Together with the separator they have to fit in leader_menu::chromeHeight, which is 74.
    container->setContentsMargins(16, 14, 16, 14);
    container->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    titleLabel_->setFont(systemFont(13, QFont::DemiBold));
    hintLabel_->setFont(systemFont(11, QFont::Normal));
    header->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(hintLabel_, 0, Qt::AlignVCenter);
    auto* headerView = new QWidget;
    headerView->setFixedHeight(22);
    headerView->setLayout(header);
    container->addWidget(headerView);

    container->addSpacing(8);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    container->addWidget(separator);
    container->addSpacing(10);

    // Left without a name here, because show names the list after the level.
    exposeAs(stack_, QAccessible::List, QString());
    auto* rows = new QVBoxLayout(stack_);
    rows->setContentsMargins(0, 0, 0, 0);
    // This gap and the fixed row height of 30 make 36, the value of leader_menu::rowHeight, so the
    // three belong together.
    rows->setSpacing(6);
    container->addWidget(stack_);
    container->addStretch(1);
}

void LeaderMenuPanel::show(const QString& title, bool isSticky, bool isSubmenu,
                           const std::vector<LeaderCommand>& commands) {
    // Makes a fade-out still under way stale, so that its end no longer hides the panel.
    ++dismissGeneration_;
    titleLabel_->setText(leader_menu::title(title, isSticky));
    setAccessibleName(titleLabel_->text());
    stack_->setAccessibleName(titleLabel_->text());
    hintLabel_->setText(leader_menu::hint(isSticky));
    colourHeader();

    QLayout* rows = stack_->layout();
    // Later: the click that brought a submenu here is still being delivered to one of these rows.
    while (QLayoutItem* item = rows->takeAt(0)) {
        // takeAt gives back only the layout item. The widget remains a child of stack_ until its
        // deferred deletion, so it is hidden now to keep it from being drawn among the new rows.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    const int count = static_cast<int>(commands.size());
    // The handler is looked up when the click comes, so one set after the rows were built is still
    // used.
    const auto select = [this](const LeaderCommand& command) {
        if (onSelectCommand_)
            onSelectCommand_(command);
    };
    const auto cell = [&](std::optional<int> index, QWidget* row) -> QWidget* {
        if (!index)
            return new QWidget(row);
        // isSubmenu describes the whole level, not this command, so the badges of one level all
        // look alike.
        return new CommandRowView(theme_, commands[static_cast<std::size_t>(*index)], isSubmenu, select, row);
    };
    for (const leader_menu::Row& r : leader_menu::rows(count)) {
        auto* row = new QWidget(stack_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(14);
        // Equal stretch gives each cell half the row. The empty widget holds its half too, so a
        // last command without a neighbour does not spread over both columns.
        layout->addWidget(cell(r.left, row), 1);
        layout->addWidget(cell(r.right, row), 1);
        rows->addWidget(row);
        // At once, not when the event loop next runs, so that the panel shows the level whole.
        row->show();
    }

    // When no screen is found, the panel keeps its previous geometry.
    if (const QScreen* screen = screens_.screen())
        setGeometry(leader_menu::frame(count, screens_.visibleArea(*screen)).toRect());
    // Places the new rows now rather than at a later layout event, so they are in position before
    // the window appears.
    layout()->activate();
    // fadeTo starts from the current opacity, so this must come first for each level to fade in
    // from nothing, even in a panel already open.
    setWindowOpacity(0);
    // Each level is read out as it opens, as the first one is by showing: the menu never takes the focus a
    // screen reader would follow.
    const bool shown = isVisible();
    // Qualified because this class's own show hides the one of QWidget. Visibility had to be read
    // before this call, which makes it true.
    QWidget::show();
    if (shown)
        announceShown(*this);
    fadeTo(1, 120);
}

void LeaderMenuPanel::colourHeader() {
    const VeltoThemeTokens tokens = currentTokens(theme_);
    const Appearance appearance = backgroundView().contentAppearance();
    setTextColor(*titleLabel_, tokens.titleColor.resolve(appearance));
    setTextColor(*hintLabel_, tokens.hintColor.resolve(appearance));
}

void LeaderMenuPanel::lookChanged() {
    // An open menu takes the new look whole: the texts were coloured for the old one.
    colourHeader();
    // The search is recursive, as it must be: the cells are not direct children of stack_ but sit
    // inside the row widgets.
    for (QWidget* widget : stack_->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<CommandRowView*>(widget))
            row->restyle();
    }
    update();
}

void LeaderMenuPanel::dismissPanel() {
    const int generation = ++dismissGeneration_;
    fadeTo(0, 100);
    connect(
        &fade_, &QPropertyAnimation::finished, this,
        [this, generation] {
            // Stopping a fade midway emits no finished signal, so an interrupted dismissal's
            // connection is still there when the next fade ends. If a dismissal took number 2 and
            // a show then made it 3, the end of the fade-in runs this with 2, finds 3 and leaves
            // the panel open.
            if (dismissGeneration_ == generation)
                hide();
        },
        Qt::SingleShotConnection);
}

void LeaderMenuPanel::setOnSelectCommand(std::function<void(const LeaderCommand&)> onSelect) {
    onSelectCommand_ = std::move(onSelect);
}

// Reads the layout rather than the children of stack_, which may still include old rows waiting
// for deletion.
std::vector<const CommandRowView*> LeaderMenuPanel::rows() const {
    std::vector<const CommandRowView*> left;
    std::vector<const CommandRowView*> right;
    QLayout* layout = stack_->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // A row's left cell always holds a command; its right one may be an empty widget. The row view
        // has no meta-object of its own, so a search by Qt's type would take the empty widget for a row.
        std::vector<const CommandRowView*> cells;
        for (const QObject* child : layout->itemAt(i)->widget()->children()) {
            if (const auto* cell = dynamic_cast<const CommandRowView*>(child))
                cells.push_back(cell);
        }
        // Children are listed in the order they were created, and show creates the left cell
        // before the right one.
        left.push_back(cells.front());
        if (cells.size() > 1)
            right.push_back(cells.back());
    }
    // With rows holding commands 0 and 3, 1 and 4, and 2 alone, left is 0, 1, 2 and right is 3, 4;
    // joined they read 0 to 4.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

void LeaderMenuPanel::fadeTo(double opacity, int milliseconds) {
    fade_.stop();
    fade_.setDuration(milliseconds);
    fade_.setStartValue(windowOpacity());
    fade_.setEndValue(opacity);
    fade_.start();
}

} // namespace velto
