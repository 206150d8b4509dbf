#include "velto/clipboard_history/history_panel.h"

#include "base/clock.h"
#include "platform/window_drag.h"
#include "platform/window_focus_events.h"
#include "velto/clipboard_history/entry_icons.h"
#include "velto/clipboard_history/history_list.h"
#include "velto/clipboard_history/history_panel_text.h"
#include "velto/clipboard_history/history_time.h"
#include "velto/clipboard_history/panel_placement.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/elided_label.h"
#include "velto/theme/screen_placement.h"
#include "velto/theme/symbol_images.h"
#include "velto/theme/theme_color.h"
#include "velto/theme/velto_panel.h"
#include "velto/theme/visual_effect_view.h"

#include <QAbstractListModel>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace velto {
namespace {

constexpr int rowHeight = 30;
constexpr int rowSpacing = 2;
constexpr int cellMargin = 6;
constexpr int cellSpacing = 8;
constexpr int ageWidth = 34;
// The first rows that a Control-digit chord uses.
constexpr int shortcutRows = 9;
// How far into the panel from its edges a press resizes instead of moving it.
constexpr int resizeBand = 6;
// X keycodes of 1 to 9 on the main row, the same on every layout.
constexpr quint32 firstDigitKeycode = 10;

QFont systemFont(double pointSize) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

QString shortcutLabel(int row) {
    return QStringLiteral("Ctrl+%1").arg(row + 1);
}

// The width of the shortcut column: its widest label in the font it is drawn in.
int shortcutWidth(const QFont& font) {
    const QFontMetrics metrics(font);
    int width = 0;
    for (int row = 0; row < shortcutRows; ++row)
        width = std::max(width, metrics.horizontalAdvance(shortcutLabel(row)));
    return width;
}

PanelKey panelKey(const QKeyEvent& event) {
    PanelKey key;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    key.command = modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier);
    key.option = modifiers.testFlag(Qt::AltModifier);
    key.shift = modifiers.testFlag(Qt::ShiftModifier);
    using Name = PanelKey::Name;
    switch (event.key()) {
    case Qt::Key_Return:
        key.name = Name::returnKey;
        return key;
    case Qt::Key_Enter:
        key.name = Name::enter;
        return key;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        key.name = Name::tab;
        return key;
    case Qt::Key_Backspace:
        key.name = Name::backspace;
        return key;
    case Qt::Key_Escape:
        key.name = Name::escape;
        return key;
    case Qt::Key_Up:
        key.name = Name::up;
        return key;
    case Qt::Key_Down:
        key.name = Name::down;
        return key;
    case Qt::Key_PageUp:
        key.name = Name::pageUp;
        return key;
    case Qt::Key_PageDown:
        key.name = Name::pageDown;
        return key;
    case Qt::Key_P:
        key.name = Name::letterP;
        return key;
    default:
        break;
    }
    const quint32 keycode = event.nativeScanCode();
    if (keycode >= firstDigitKeycode && keycode < firstDigitKeycode + 9) {
        key.name = Name::digit;
        key.digit = static_cast<int>(keycode - firstDigitKeycode) + 1;
    }
    return key;
}

// The search field. It keeps the keyboard focus while the panel is open, so the panel's keys arrive here,
// before the field and before Qt's focus chain sees Tab.
class SearchField final : public QLineEdit {
public:
    std::function<bool(const QKeyEvent&, bool composing)> keyHandler;

    bool isComposing() const { return composing_; }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress && keyHandler &&
            keyHandler(*static_cast<QKeyEvent*>(event), composing_)) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        composing_ = !event->preeditString().isEmpty();
        QLineEdit::inputMethodEvent(event);
    }

private:
    bool composing_ = false;
};

// The panel's window: moved by dragging its background, resized by a band along its edges; it reports
// when the user takes the keyboard focus to another window and when the user moved or resized it.
class HistoryWindow final : public VeltoPanel {
public:
    HistoryWindow(ThemeManager& theme, const WorkScreen& screens, const QRect& rect)
        : VeltoPanel(theme, screens, rect, 16.0, true) {}

    std::function<void()> onResign;
    std::function<void()> onPlacedByUser;

protected:
    // Told by the window system's own focus events: the window manager that holds the keyboard while it
    // moves or resizes the panel for the user takes no focus away, and the toolkit's deactivation of a panel
    // that opens just after another one closed is none.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override {
        if (onResign && focusLeftForAnotherWindow(eventType, message))
            onResign();
        if (keyboardTakenElsewhere(eventType, message))
            placedByUser_ = true;
        return VeltoPanel::nativeEvent(eventType, message, result);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !windowHandle())
            return VeltoPanel::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        Qt::Edges edges;
        if (at.x() < resizeBand)
            edges |= Qt::LeftEdge;
        if (at.x() >= width() - resizeBand)
            edges |= Qt::RightEdge;
        if (at.y() < resizeBand)
            edges |= Qt::TopEdge;
        if (at.y() >= height() - resizeBand)
            edges |= Qt::BottomEdge;
        placedByUser_ = true;
        // From the press's own place: the pointer may have moved on before the press got here, and the
        // toolkit's request would start from the pointer's latest place (through its idea of where the panel
        // is, which can be out of date just after the window manager adopted it), leaving the panel behind
        // by the way the pointer had already gone.
        dragHandedOver_ = startWindowDrag(*windowHandle(), event->globalPosition(), edges);
        if (dragHandedOver_)
            return;
        if (edges)
            windowHandle()->startSystemResize(edges);
        else
            windowHandle()->startSystemMove();
    }
    // The window manager takes the pointer over for the drag, and the release with it. A release that still
    // reaches the panel came first, and the drag is taken back, or the panel would follow the pointer with
    // the button up.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !dragHandedOver_ || !windowHandle())
            return VeltoPanel::mouseReleaseEvent(event);
        dragHandedOver_ = false;
        cancelWindowDrag(*windowHandle());
    }
    // The window manager also confirms the panel's own placement after it is shown, and the toolkit may
    // take the panel's place in the window manager's frame for its place on the screen until the window
    // manager's notice follows. Only what follows the user's hand counts: a press in the panel, or the
    // window manager taking the keyboard, as it does while the user moves or resizes the panel by its own
    // means (Alt and a drag, its keys).
    void moveEvent(QMoveEvent* event) override {
        VeltoPanel::moveEvent(event);
        if (placedByUser_ && onPlacedByUser)
            onPlacedByUser();
    }
    void resizeEvent(QResizeEvent* event) override {
        VeltoPanel::resizeEvent(event);
        if (placedByUser_ && onPlacedByUser)
            onPlacedByUser();
    }

private:
    bool placedByUser_ = false;
    bool dragHandedOver_ = false;
};

// The shown rows, as the list view reads them.
class RowModel final : public QAbstractListModel {
public:
    explicit RowModel(const HistoryList& list, QObject* parent)
        : QAbstractListModel(parent)
        , list_(list) {}

    void reload() {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.shown().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (index.row() < 0 || index.row() >= rowCount({}))
            return {};
        const ClipItem& item = list_.shown()[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return item.title();
        // The row shows a pinned entry by its pin alone, which a screen reader cannot see.
        if (role == Qt::AccessibleDescriptionRole && item.pinned)
            return QStringLiteral("Pinned");
        return {};
    }

private:
    const HistoryList& list_;
};

// Draws a row: icon, pin, title, age and Ctrl-digit shortcut. The selection is always drawn as active,
// although the list never has the focus.
class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(const HistoryList& list, EntryIcons& icons, const Clock& clock, QObject* parent)
        : QStyledItemDelegate(parent)
        , list_(list)
        , icons_(icons)
        , clock_(clock)
        , shortcutWidth_(shortcutWidth(shortcutFont_)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(list_.shown().size()))
            return;
        const ClipItem& item = list_.shown()[static_cast<std::size_t>(row)];
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Active, QPalette::Highlight));
            painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 0, -4, 0), 5, 5);
        }
        const QColor text =
            palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
        QColor secondary = text;
        secondary.setAlphaF(0.6f);
        QColor tertiary = text;
        tertiary.setAlphaF(0.35f);

        QRect cell = option.rect.adjusted(cellMargin + 4, 0, -cellMargin - 4, 0);
        const QPixmap icon = icons_.icon(item, selected ? std::optional<QColor>(text) : std::nullopt);
        if (!icon.isNull()) {
            const QSizeF size = icon.deviceIndependentSize();
            const QRectF box(cell.left() + (EntryIcons::iconBoxWidth - size.width()) / 2,
                             cell.center().y() - size.height() / 2 + 0.5, size.width(), size.height());
            painter->drawPixmap(box.topLeft(), icon);
        }
        cell.setLeft(cell.left() + EntryIcons::iconBoxWidth + cellSpacing);
        if (item.pinned) {
            const QImage pin = symbolImage(
                u"pin.fill",
                SymbolStyle{.pointSize = 10,
                            .weight = SymbolWeight::semibold,
                            .color = ThemeColor::system(SystemColor::orange).resolve(Appearance::light),
                            .devicePixelRatio = painter->device()->devicePixelRatioF()});
            if (!pin.isNull()) {
                const QSizeF size = pin.deviceIndependentSize();
                painter->drawImage(QPointF(cell.left(), cell.center().y() - size.height() / 2 + 0.5), pin);
                cell.setLeft(cell.left() + static_cast<int>(size.width()) + cellSpacing);
            }
        }

        QRect shortcut = cell;
        shortcut.setLeft(cell.right() - shortcutWidth_ + 1);
        if (row < shortcutRows) {
            painter->setFont(shortcutFont_);
            painter->setPen(tertiary);
            painter->drawText(shortcut, Qt::AlignRight | Qt::AlignVCenter, shortcutLabel(row));
        }
        const QString age = HistoryTime::shortAge(item.used, HistoryDate::from(clock_.currentDateTime()));
        QFont ageFont = systemFont(11);
        ageFont.setStyleHint(QFont::Monospace);
        const int ageWidthNeeded = std::max(ageWidth, QFontMetrics(ageFont).horizontalAdvance(age));
        QRect ageRect = cell;
        ageRect.setRight(shortcut.left() - cellSpacing - 1);
        ageRect.setLeft(ageRect.right() - ageWidthNeeded + 1);
        painter->setFont(ageFont);
        painter->setPen(secondary);
        painter->drawText(ageRect, Qt::AlignRight | Qt::AlignVCenter, age);

        QRect title = cell;
        title.setRight(ageRect.left() - cellSpacing - 1);
        const QFont titleFont = systemFont(13);
        painter->setFont(titleFont);
        painter->setPen(text);
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(item.title(), Qt::ElideRight, title.width()));
        painter->restore();
    }

private:
    const HistoryList& list_;
    EntryIcons& icons_;
    const Clock& clock_;
    const QFont shortcutFont_ = systemFont(11);
    const int shortcutWidth_;
};

template <typename Label = QLabel> Label* makeLabel(double pointSize, const QColor& color, QWidget* parent) {
    auto* label = new Label(parent);
    label->setFont(systemFont(pointSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* makeSeparator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 128, 128, 60));
    line->setPalette(palette);
    return line;
}

} // namespace

// Everything built for one opening; the window owns every widget, and is deleted once the event that closed
// it has been handled.
class HistoryPanel::Views final {
public:
    explicit Views(HistoryPanel& panel)
        : icons(panel.imageURL, panel.applicationEntry, QColor(), 1.0) {
        window = new HistoryWindow(panel.theme_, panel.screens_, QRect(0, 0, 560, 440));
        window->setAccessibleName(QStringLiteral("Clipboard History"));
        window->setMinimumSize(static_cast<int>(PanelPlacement::minimumWidth),
                               static_cast<int>(PanelPlacement::minimumHeight));
        VisualEffectView& effect = window->backgroundView();
        const Appearance appearance = effect.contentAppearance();
        const QColor label = ThemeColor::system(SystemColor::label).resolve(appearance);
        const QColor secondaryColor = ThemeColor::system(SystemColor::secondaryLabel).resolve(appearance);
        QColor tertiaryColor = label;
        tertiaryColor.setAlphaF(0.3f);
        icons = EntryIcons(panel.imageURL, panel.applicationEntry, ThemeColor::system(SystemColor::controlAccent).resolve(appearance),
                           window->devicePixelRatioF());

        auto* outer = new QVBoxLayout(window);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(&effect);

        auto* magnifier = new QLabel(&effect);
        magnifier->setPixmap(QPixmap::fromImage(
            symbolImage(u"magnifyingglass", SymbolStyle{.pointSize = 14,
                                                        .color = secondaryColor,
                                                        .devicePixelRatio = window->devicePixelRatioF()})));
        search = new SearchField;
        search->setParent(&effect);
        search->setFont(systemFont(15));
        search->setFrame(false);
        search->setAttribute(Qt::WA_MacShowFocusRect, false);
        QPalette fieldPalette = search->palette();
        fieldPalette.setColor(QPalette::Base, Qt::transparent);
        fieldPalette.setColor(QPalette::Text, label);
        fieldPalette.setColor(QPalette::PlaceholderText, secondaryColor);
        search->setPalette(fieldPalette);

        allButton = new QPushButton(QStringLiteral("All"), &effect);
        voiceButton = new QPushButton(QStringLiteral("Voice"), &effect);
        for (QPushButton* button : {allButton, voiceButton}) {
            button->setCheckable(true);
            button->setAutoExclusive(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setFont(systemFont(11));
        }
        allButton->setChecked(true);

        count = makeLabel(11, secondaryColor, &effect);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

        table = new QListView(&effect);
        table->setFocusPolicy(Qt::NoFocus);
        table->setFrameShape(QFrame::NoFrame);
        table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table->setSpacing(rowSpacing / 2);
        table->setUniformItemSizes(true);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setContextMenuPolicy(Qt::CustomContextMenu);
        table->viewport()->setAutoFillBackground(false);
        table->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        model = new RowModel(list, table);
        table->setModel(model);
        table->setItemDelegate(new RowDelegate(list, icons, panel.clock_, table));

        empty = makeLabel(13, tertiaryColor, &effect);
        empty->setAlignment(Qt::AlignCenter);
        status = makeLabel<ElidedLabel>(11, secondaryColor, &effect);
        exposeAs(status, QAccessible::StatusBar, QString());
        // The hints break between each other onto a further line, never inside one, so each shows whole.
        hint = makeLabel(11, secondaryColor, &effect);
        hint->setWordWrap(true);

        auto* content = new QVBoxLayout(&effect);
        content->setContentsMargins(0, 12, 0, 9);
        content->setSpacing(0);
        auto* searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(16, 0, 16, 0);
        searchRow->setSpacing(8);
        searchRow->addWidget(magnifier);
        searchRow->addWidget(search, 1);
        searchRow->addWidget(allButton);
        searchRow->addWidget(voiceButton);
        searchRow->addSpacing(0);
        searchRow->addWidget(count);
        content->addLayout(searchRow);
        content->addSpacing(10);
        content->addWidget(makeSeparator(&effect));
        content->addSpacing(4);
        auto* listArea = new QVBoxLayout;
        listArea->addWidget(table);
        content->addLayout(listArea, 1);
        content->addSpacing(4);
        content->addWidget(makeSeparator(&effect));
        content->addSpacing(7);
        auto* statusRow = new QVBoxLayout;
        statusRow->setContentsMargins(16, 0, 16, 0);
        statusRow->setSpacing(2);
        statusRow->addWidget(status);
        statusRow->addWidget(hint);
        content->addLayout(statusRow);
        // The empty text lies over the list, centred.
        auto* overList = new QVBoxLayout(table->viewport());
        overList->addWidget(empty, 0, Qt::AlignCenter);
    }

    HistoryList list;
    EntryIcons icons;
    // Owned by the window, which owns every widget below.
    HistoryWindow* window = nullptr;
    SearchField* search = nullptr;
    QPushButton* allButton = nullptr;
    QPushButton* voiceButton = nullptr;
    QLabel* count = nullptr;
    QListView* table = nullptr;
    RowModel* model = nullptr;
    QLabel* empty = nullptr;
    ElidedLabel* status = nullptr;
    QLabel* hint = nullptr;
};

HistoryPanel::HistoryPanel(ThemeManager& theme, QSettings& defaults, const Clock& clock, const WorkScreen& screens)
    : theme_(theme)
    , defaults_(defaults)
    , clock_(clock)
    , screens_(screens) {
}

HistoryPanel::~HistoryPanel() {
    // Its owner is going away: nothing more is reported.
    onClosed = [](bool) {};
    close();
}

QWidget* HistoryPanel::window() const {
    return ui_ ? ui_->window : nullptr;
}

const HistoryList* HistoryPanel::list() const {
    return ui_ ? &ui_->list : nullptr;
}

void HistoryPanel::open(std::vector<ClipItem> items, PanelPosition position, bool canPaste) {
    if (!ui_) {
        ui_ = std::make_unique<Views>(*this);
        Views& ui = *ui_;
        ui.search->keyHandler = [this](const QKeyEvent& event, bool composing) {
            return handleKey(panelKey(event), composing);
        };
        QObject::connect(ui.search, &QLineEdit::textEdited, ui.window, [this](const QString& text) {
            ui_->list.setQuery(text);
            refresh();
        });
        QObject::connect(ui.voiceButton, &QPushButton::toggled, ui.window, [this](bool voice) {
            ui_->list.setFilter(voice ? HistoryList::Filter::voice : HistoryList::Filter::all);
            refresh();
        });
        QObject::connect(ui.table, &QListView::clicked, ui.window, [this](const QModelIndex& index) {
            useRow(index.row(), canPaste_ ? Action::paste : Action::copy);
        });
        QObject::connect(ui.table, &QListView::customContextMenuRequested, ui.window,
                         [this](const QPoint& at) { showMenu(at); });
        ui.window->onResign = [this] { closeView(false); };
        ui.window->onPlacedByUser = [this] { remember(); };
    }
    Views& ui = *ui_;
    canPaste_ = canPaste;
    ui.list.open(std::move(items));
    {
        const QSignalBlocker blocker(ui.voiceButton);
        ui.allButton->setChecked(true);
    }
    ui.search->clear();
    ui.hint->setText(HistoryPanelText::hintLine(canPaste));
    refresh();

    std::vector<PanelPlacement::Screen> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRectF primaryGeometry = primary ? QRectF(primary->geometry()) : QRectF();
    for (const QScreen* screen : ScreenPlacement::screens())
        screens.push_back(
            {PanelPlacement::fromWindowSystem(QRectF(screen->geometry()), primaryGeometry),
             PanelPlacement::fromWindowSystem(QRectF(screens_.visibleArea(*screen)), primaryGeometry)});
    const QRectF frame = PanelPlacement::frame(
        position, PanelPlacement::saved(defaults_),
        PanelPlacement::fromWindowSystem(QPointF(QCursor::pos()), primaryGeometry), screens);
    ui.window->setGeometry(PanelPlacement::toWindowSystem(frame, primaryGeometry).toRect());

    // A window that stays on top needs no raising.
    ui.window->show();
    ui.window->activateWindow();
    ui.search->setFocus();
}

void HistoryPanel::update(std::vector<ClipItem> items) {
    if (!ui_)
        return;
    ui_->list.update(std::move(items));
    refresh();
}

void HistoryPanel::close() {
    closeView(true);
}

void HistoryPanel::applicationsRead() {
    if (!ui_)
        return;
    ui_->icons.forgetApplications();
    ui_->table->viewport()->update();
    refresh();
}

void HistoryPanel::closeView(bool giveFocusBack) {
    if (!ui_)
        return;
    // Cleared first, so that the focus loss that hiding causes does not close again.
    const std::unique_ptr<Views> views = std::move(ui_);
    views->window->onResign = nullptr;
    views->window->onPlacedByUser = nullptr;
    views->search->keyHandler = nullptr;
    // The list the model reads goes with the views.
    views->table->setModel(nullptr);
    views->window->hide();
    // The closing key or click may still be on its way through these widgets.
    views->window->deleteLater();
    // The style keeps what it painted for these widgets (their buttons) in the process-wide pixmap cache,
    // keyed by their palettes, which are new at every opening: nothing would ever find those pictures again,
    // and each opening left about 20 KB behind until the cache's 10 MB limit.
    QPixmapCache::clear();
    onClosed(giveFocusBack);
}

void HistoryPanel::refresh() {
    Views& ui = *ui_;
    ui.model->reload();
    const HistoryList& list = ui.list;
    ui.count->setText(list.countText());
    ui.empty->setText(list.emptyText());
    ui.empty->setVisible(list.shown().empty());
    ui.search->setPlaceholderText(list.placeholder());
    // The hint the field shows while empty is what a screen reader calls it, and the list.
    ui.search->setAccessibleName(list.placeholder());
    ui.table->setAccessibleName(list.filter() == HistoryList::Filter::voice ? QStringLiteral("Voice dictations")
                                                                              : QStringLiteral("Clipboard entries"));
    const int row = list.selectedRow();
    if (row >= 0) {
        const QModelIndex index = ui.model->index(row);
        ui.table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        ui.table->scrollTo(index);
    }
    const ClipItem* item = list.selected();
    const std::optional<QString> appName =
        item && item->app ? std::optional(ui.icons.applicationName(*item->app)) : std::nullopt;
    const QString statusLine =
        item ? HistoryPanelText::statusLine(*item, appName, HistoryDate::from(clock_.currentDateTime())) : QString();
    ui.status->setFullText(statusLine);
    // The status line tells about the entry the keys chose, while the focus stays in the search field: a
    // screen reader hears each new one.
    if (statusLine != ui.status->accessibleName()) {
        ui.status->setAccessibleName(statusLine);
        if (!statusLine.isEmpty() && ui.status->isVisible())
            announceShown(*ui.status);
    }
}

bool HistoryPanel::handleKey(const PanelKey& key, bool composing) {
    if (!ui_)
        return false;
    Views& ui = *ui_;
    const PanelKeyEffect effect = panelKeyEffect(key, canPaste_, ui.search->text().isEmpty(), composing);
    const ClipItem* selected = ui.list.selected();
    using Kind = PanelKeyEffect::Kind;
    switch (effect.kind) {
    case Kind::none:
        break;
    case Kind::useSelected:
        if (selected)
            use(*selected, effect.action);
        break;
    case Kind::useRow:
        useRow(effect.value, effect.action);
        break;
    case Kind::toggleFilter: {
        ui.list.toggleFilter();
        const QSignalBlocker blocker(ui.voiceButton);
        (ui.list.filter() == HistoryList::Filter::voice ? ui.voiceButton : ui.allButton)->setChecked(true);
        refresh();
        break;
    }
    case Kind::deleteSelected:
        if (selected)
            onDelete(ClipItem(*selected));
        break;
    case Kind::togglePinSelected:
        if (selected)
            onTogglePin(ClipItem(*selected));
        break;
    case Kind::clearSearch:
        ui.search->clear();
        ui.list.setQuery({});
        refresh();
        break;
    case Kind::close:
        close();
        break;
    case Kind::move:
        ui.list.moveSelection(effect.value);
        refresh();
        break;
    }
    return effect.consumed;
}

void HistoryPanel::useRow(int row, Action action) {
    if (!ui_ || row < 0 || row >= static_cast<int>(ui_->list.shown().size()))
        return;
    use(ui_->list.shown()[static_cast<std::size_t>(row)], action);
}

void HistoryPanel::use(const ClipItem& item, Action action) {
    // A copy: closing drops the list the entry is in.
    const ClipItem chosen = item;
    close();
    onUse(chosen, action);
}

void HistoryPanel::showMenu(const QPoint& at) {
    if (!ui_)
        return;
    const int row = ui_->table->indexAt(at).row();
    if (row < 0 || row >= static_cast<int>(ui_->list.shown().size()))
        return;
    const ClipItem item = ui_->list.shown()[static_cast<std::size_t>(row)];
    QMenu menu(ui_->window);
    for (const MenuItem& entry : menuItems(item, canPaste_)) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        const MenuItem::Kind kind = entry.kind;
        QObject::connect(action, &QAction::triggered, ui_->window,
                         [this, item, kind] { runMenuItem(item, kind); });
    }
    // At the pointer, which made the request: the toolkit's idea of where the panel is can be out of date
    // just after the window manager adopted it, and the point mapped through it lands far from the row.
    menu.exec(QCursor::pos());
}

void HistoryPanel::runMenuItem(const ClipItem& item, MenuItem::Kind kind) {
    switch (kind) {
    case MenuItem::Kind::paste:
        return use(item, Action::paste);
    case MenuItem::Kind::pastePlain:
        return use(item, Action::pastePlain);
    case MenuItem::Kind::copy:
        return use(item, Action::copy);
    case MenuItem::Kind::togglePin:
        return onTogglePin(item);
    case MenuItem::Kind::remove:
        return onDelete(item);
    }
}

std::vector<HistoryPanel::MenuItem> HistoryPanel::menuItems(const ClipItem& item, bool canPaste) {
    using Kind = MenuItem::Kind;
    return {
        {QStringLiteral("Paste"), Kind::paste, canPaste, false},
        {QStringLiteral("Paste as Plain Text"), Kind::pastePlain, canPaste, false},
        {QStringLiteral("Copy"), Kind::copy, true, false},
        {{}, Kind::copy, true, true},
        {item.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"), Kind::togglePin, true, false},
        {QStringLiteral("Delete"), Kind::remove, true, false},
    };
}

void HistoryPanel::remember() {
    if (!ui_)
        return;
    const QWidget& window = *ui_->window;
    const QScreen* screen = window.screen();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!screen || !primary)
        return;
    const QRectF primaryGeometry(primary->geometry());
    PanelPlacement::setSaved(
        defaults_,
        PanelPlacement::Saved{PanelPlacement::fromWindowSystem(QRectF(window.geometry()), primaryGeometry),
                              PanelPlacement::fromWindowSystem(QRectF(screen->geometry()), primaryGeometry)});
}

} // namespace velto
