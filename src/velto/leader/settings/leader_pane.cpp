/*
 * Lays out the leader key's settings and its command tree, with the model as the single holder of
 * state: a click handler calls the model and touches no widget itself. The model's change notices
 * then drive the screen, either through the bound controls, through the command list made again,
 * or through presentSheet(), which opens or closes the editor. The constructor expands submenus
 * before the first build, so that the list starts from the final expansion state. The free
 * functions at the top turn stored milliseconds into slider positions and label texts and back.
 */
#include "velto/leader/settings/leader_pane.h"

#include "velto/leader/settings/edit_leader_command_sheet.h"
#include "velto/leader/settings/leader_command_texts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/accessible_role.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// The trigger key's choices, in menu order, with what each is remapped to when held.
constexpr std::pair<ModifierKey, const char*> triggerKeys[] = {
    {ModifierKey::rightCommand, "Hyper"},
    {ModifierKey::rightOption, "Meh"},
};

// A button that shows only a symbol; `label` is what a screen reader calls it.
QToolButton* symbolButton(const char* symbol, double pointSize, SymbolWeight weight, QColor colour,
                          const QString& name, const QString& label, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // The symbol is drawn at the parent's pixel ratio, so `parent` must not be null. A parent on a
    // screen of another ratio would give a blurred or needlessly large image.
    const QImage image = symbolImage(QString::fromLatin1(symbol),
                                     {.pointSize = pointSize, .weight = weight, .color = colour,
                                      .devicePixelRatio = parent->devicePixelRatioF()});
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    // The icon size is in device-independent pixels: an image 22 pixels wide at ratio 2 gives an
    // icon 11 wide. The raw pixel size would show it twice as large.
    button->setIconSize(image.deviceIndependentSize().toSize());
    return button;
}

QLabel* valueLabel(int width, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    styleText(label, 11.5, QFont::Normal, Theme::textPrimary, true);
    // A fixed width keeps the slider in place while the text beside it changes length, as from
    // "950 ms" to "1000 ms".
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// A control beside its value label.
QWidget* sliderWithValue(QSlider* slider, QLabel* value) {
    auto* pair = new QWidget;
    auto* line = new QHBoxLayout(pair);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The layout is already installed on `pair`, so adding the two widgets makes them its
    // children, and they are deleted with it.
    line->addWidget(slider);
    line->addWidget(value);
    return pair;
}

bool isSubmenu(const LeaderCommand& command) {
    return std::holds_alternative<LeaderAction::Submenu>(command.action.value);
}

} // namespace

// Counts the steps, not the stops: (1000 - 50) / 50 is 19 for the delay, which gives 20 stops from
// 0 to 19. Rounding absorbs a quotient that falls just under a whole number, which a plain cast
// would cut to one less.
int SliderScale::positions() const {
    return static_cast<int>(std::lround((to - from) / step));
}

// On the delay scale 230 ms gives 3.6 and so position 4, the stop for 250 ms. A value off the
// scale goes to its nearer end: 20 ms rounds to -1 and becomes 0, and 5000 ms gives 99 and becomes
// 19.
int SliderScale::position(double value) const {
    return std::clamp(static_cast<int>(std::lround((value - from) / step)), 0, positions());
}

// Does not clamp, so the caller must keep `position` within 0 to positions(). Position 3 is 200 on
// the delay scale and 2.5 on the timeout scale.
double SliderScale::value(int position) const {
    return from + step * position;
}

qint64 delayFromSlider(double milliseconds) {
    return static_cast<qint64>(milliseconds);
}

// The cast drops any fraction of a millisecond. Half seconds are exact in binary, so 2.5 becomes
// exactly 2500; with a step such as 0.1 a product could fall just below the whole number and lose
// a millisecond.
qint64 timeoutFromSlider(double seconds) {
    return static_cast<qint64>(seconds * 1000);
}

QString delayText(qint64 milliseconds) {
    return QString::asprintf("%lld ms", static_cast<long long>(milliseconds));
}

// One decimal is enough for every stop of the timeout scale. A stored value between stops is
// rounded in the text only: 2340 shows as "2.3 s".
QString timeoutText(qint64 milliseconds) {
    return QString::asprintf("%.1f s", static_cast<double>(milliseconds) / 1000);
}

LeaderPane::LeaderPane(SettingsModel& model, EditLeaderCommandSheet::ChooseApplication chooseApplication,
                       QWidget* parent)
    : RebuiltPane(model, {}, parent)
    , chooseApplication_(std::move(chooseApplication)) {
    setObjectName(QStringLiteral("leaderPane"));
    // Each time the pane is shown with nothing expanded, every top-level submenu opens.
    if (model_.leaderExpandedSubmenus().empty()) {
        // The model's call flips the state, so an id that is already expanded must be skipped: a
        // second call would close it again. Only the top level is walked; submenus among a
        // submenu's items are left as they are.
        for (const LeaderCommand& command : model_.config().leader.commands) {
            if (isSubmenu(command) && !model_.leaderExpandedSubmenus().contains(command.id))
                model_.toggleLeaderSubmenuExpanded(command.id);
        }
    }
    // Has to run in this constructor: while the base class is being constructed, a virtual call
    // does not yet reach this class's build().
    rebuild();
    // One edit can change both properties and so call presentSheet() twice. That does no harm,
    // because it compares the model's state with the sheet before it acts.
    follow(model_, this, {SettingsProperty::leaderEditingCommand, SettingsProperty::leaderIsCreatingNew},
           [this] { presentSheet(); });
}

LeaderPane::~LeaderPane() {
    // The sheet is a child of the pane and would otherwise be deleted by the QWidget destructor,
    // after this class's members are gone. The QPointer is null when no sheet is open, and
    // deleting null does nothing.
    delete sheet_;
}

void LeaderPane::build(QVBoxLayout* column) {
    column->addWidget(triggerSection());
    column->addWidget(commandSection());
}

// The controls show the stored values without writing them: a value off the sliders' steps or the picker's
// choices stays as stored until the user picks another.
QWidget* LeaderPane::triggerSection() {
    auto* section = new SettingSection(text("leader.title"), content_);

    // Only the key's name follows the language; the remap's name is the same in all. Passing both
    // texts to one arg() call fills the places in a single pass, so a percent sign in the first
    // text is not taken for a place.
    std::vector<Choice<ModifierKey>> keys;
    for (const auto& [key, remap] : triggerKeys)
        keys.push_back(
            {key, QStringLiteral("%1 (%2)").arg(keyNameIn(key, model_.language()), QLatin1String(remap))});
    QComboBox* key =
        bindPicker<ModifierKey>(model_, "leaderKey", keys, 170, {&Config::leader, &LeaderConfig::key});
    key->setFixedWidth(170);
    section->add(new SettingRow(model_, text("leader.trigger_key"), text("leader.trigger_key_desc"), key));

    section->add(
        new SettingRow(model_, text("leader.show_menu"), text("leader.show_menu_desc"),
                       bindSwitch(model_, "leaderShowMenu", {&Config::leader, &LeaderConfig::showMenu})));

    // A slider over the milliseconds of a field, on a scale of milliseconds or of seconds (`unit`).
    const auto timing = [this](const char* name, qint64 LeaderConfig::*field, const SliderScale& scale,
                               double unit, qint64 (*stored)(double value),
                               QString (*shown)(qint64 milliseconds), int width) {
        auto* value = valueLabel(width, QString::fromLatin1(name) + QStringLiteral("Value"));
        // The stored field is in milliseconds and `unit` brings it to the scale: 2500 / 1000 is
        // 2.5, position 3, and back through value(3) and `stored` to 2500. The functions keep a
        // reference to `scale` and outlive this call, so it must be an object that lives as long
        // as the program, as delayScale and timeoutScale do.
        const SliderForm<qint64> form{
            .minimum = 0,
            .maximum = scale.positions(),
            .position = [&scale,
                         unit](const qint64& ms) { return scale.position(static_cast<double>(ms) / unit); },
            .value = [&scale, stored](int position) { return stored(scale.value(position)); },
            .text = shown,
            .number = [unit](const qint64& ms) { return static_cast<double>(ms) / unit; },
        };
        QSlider* slider = bindSlider<qint64>(model_, name, {&Config::leader, field}, form, value);
        slider->setSingleStep(1);
        // Qt's default page step of 10 would cross more than half of either slider at once.
        slider->setPageStep(1);
        slider->setFixedWidth(120);
        return sliderWithValue(slider, value);
    };
    section->add(new SettingRow(
        model_, text("leader.delay"), text("leader.delay_desc"),
        timing("leaderDelay", &LeaderConfig::menuDelayMs, delayScale, 1, &delayFromSlider, &delayText, 50)));
    section->add(new SettingRow(model_, text("leader.timeout"), text("leader.timeout_desc"),
                                timing("leaderTimeout", &LeaderConfig::timeoutMs, timeoutScale, 1000,
                                       &timeoutFromSlider, &timeoutText, 45)));
    return section;
}

QWidget* LeaderPane::commandSection() {
    auto* section = new SettingSection(text("leader.commands"), content_);

    // Built again only when the tree or its expanded submenus change.
    using Shown = std::pair<std::vector<LeaderCommand>, std::set<QString>>;
    // The config property covers the whole configuration, so moving the delay slider raises it
    // too. The key is a copy of the commands and the expanded ids; it stays equal then, and the
    // rows are kept.
    RebuiltPart* list = RebuiltPart::keyed<Shown>(
        model_, {SettingsProperty::config, SettingsProperty::leaderExpandedSubmenus},
        [this] { return Shown(model_.config().leader.commands, model_.leaderExpandedSubmenus()); },
        [this](QVBoxLayout* column) { showCommands(column); });
    list->setObjectName(QStringLiteral("leaderCommands"));
    list->layout()->setContentsMargins(0, 4, 0, 4);
    section->add(list);

    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(12);
    auto* add = new QPushButton(text("leader.add_command"), bar);
    add->setObjectName(QStringLiteral("leaderAdd"));
    add->setIcon(QIcon(QPixmap::fromImage(symbolImage(u"plus", {.pointSize = 11.5, .color = Theme::textPrimary}))));
    styleText(add, 11.5, QFont::Normal, Theme::textPrimary);
    // No command, the mark for a new one and no submenu id: the new command goes to the top level.
    // The button on a submenu's row passes that submenu's id instead.
    connect(add, &QPushButton::clicked, this, [this] { model_.startEditingLeaderCommand(std::nullopt, true, std::nullopt); });
    line->addWidget(add);
    line->addStretch(1);
    auto* reset = new FlatButton(text("leader.reset_defaults"), bar);
    reset->setObjectName(QStringLiteral("leaderReset"));
    styleText(reset, 11, QFont::Normal, Theme::textSecondary);
    connect(reset, &QPushButton::clicked, this, [this] { model_.resetLeaderCommands(); });
    line->addWidget(reset);
    section->add(bar);
    return section;
}

void LeaderPane::showCommands(QVBoxLayout* list) {
    const std::vector<LeaderCommand>& commands = model_.config().leader.commands;
    const std::set<QString>& expanded = model_.leaderExpandedSubmenus();
    // Rows get their final parent when they are made, which also gives their symbol buttons a
    // pixel ratio to draw for.
    QWidget* owner = list->parentWidget();
    for (const LeaderCommand& command : commands) {
        list->addWidget(commandRow(command, false, owner));
        const auto* submenu = std::get_if<LeaderAction::Submenu>(&command.action.value);
        // The items of a collapsed submenu get no widgets at all. Its toggle changes the expanded
        // set in the model, which has the whole list built again.
        if (submenu && expanded.contains(command.id)) {
            for (const LeaderCommand& item : submenu->items)
                list->addWidget(commandRow(item, true, owner));
        }
        // The line comes after a submenu's open items, so it separates top-level commands and
        // never a submenu from its items. The last command has none.
        if (command.id != commands.back().id)
            list->addWidget(hairline(owner, 0.15));
    }
}

QWidget* LeaderPane::commandRow(const LeaderCommand& command, bool isChild, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("leaderRow"));
    // All rows share one object name; the id tells them apart.
    row->setProperty("commandId", command.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 12, 7);
    line->setSpacing(10);
    if (isChild) {
        auto* arrow = new QLabel(QStringLiteral("↳"), row);
        styleText(arrow, 12, QFont::Normal, Theme::textMuted);
        arrow->setContentsMargins(16, 0, 0, 0);
        line->addWidget(arrow);
    }
    const QColor accent = isChild ? Theme::accentGreen : Theme::accentBlue;
    QLabel* badge = accentBadge(command.key.toUpper(), accent, QSize(6, 2));
    badge->setObjectName(QStringLiteral("leaderKeyBadge"));
    // One width for every badge keeps the titles in a column, whatever the key's letter.
    badge->setFixedWidth(28);
    line->addWidget(badge);
    auto* title = new QLabel(command.title, row);
    title->setObjectName(QStringLiteral("leaderTitle"));
    styleText(title, 12.5, isChild ? QFont::Normal : QFont::Medium, Theme::textPrimary);
    // A long title wraps rather than widen the window.
    title->setWordWrap(true);
    line->addWidget(title, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 0, 0);
    buttons->setSpacing(8);
    // A submenu's row offers a toggle and a button that adds a command inside it; every other row
    // describes its action and can be edited or deleted.
    if (const auto* submenu = std::get_if<LeaderAction::Submenu>(&command.action.value)) {
        const bool expanded = model_.leaderExpandedSubmenus().contains(command.id);
        auto* toggle = new FlatButton(QStringLiteral("%1 (%2)").arg(submenu->name).arg(submenu->items.size()), row);
        toggle->setObjectName(QStringLiteral("leaderToggle"));
        exposeExpanded(*toggle, expanded);
        // Right-to-left layout puts the chevron after the text instead of before it.
        toggle->setLayoutDirection(Qt::RightToLeft);
        toggle->setIcon(QIcon(QPixmap::fromImage(symbolImage(
            expanded ? u"chevron.down" : u"chevron.right", {.pointSize = 10, .color = Theme::textMuted}))));
        styleText(toggle, 11, QFont::Normal, Theme::textSecondary, true);
        // The id is copied because `command` refers into the model's configuration, which may have
        // changed by the time of the click.
        connect(toggle, &QPushButton::clicked, this, [this, id = command.id] { model_.toggleLeaderSubmenuExpanded(id); });
        line->addWidget(toggle);
        auto* addChild = symbolButton("plus", 11, SymbolWeight::semibold, Theme::accentBlue,
                                      QStringLiteral("leaderAddChild"), text("leader.add_subcommand"), row);
        addChild->setToolTip(text("leader.add_subcommand"));
        connect(addChild, &QToolButton::clicked, this,
                [this, id = command.id] { model_.startEditingLeaderCommand(std::nullopt, true, id); });
        buttons->addWidget(addChild);
    } else {
        auto* description = new QLabel(actionDescription(command.action, model_.language()), row);
        description->setObjectName(QStringLiteral("leaderAction"));
        styleText(description, 11, QFont::Normal, Theme::textSecondary, true);
        // A long name in the longer languages wraps too, rather than widen the window.
        description->setWordWrap(true);
        description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(description);
        // The accessible name includes the command's title, since a screen reader would otherwise
        // announce the same words for the button on every row.
        auto* edit = symbolButton("pencil", 11, SymbolWeight::regular, Theme::textSecondary,
                                  QStringLiteral("leaderEdit"), text("leader.edit_command_named").arg(command.title),
                                  row);
        edit->setToolTip(text("leader.edit_command"));
        // Captures the whole command by value, so the edit starts from what the row shows. A
        // change to the tree builds the rows again, with new copies.
        connect(edit, &QToolButton::clicked, this,
                [this, command] { model_.startEditingLeaderCommand(command, false, std::nullopt); });
        buttons->addWidget(edit);
        QColor red = Theme::red;
        red.setAlphaF(0.7f);
        auto* remove = symbolButton("trash", 11, SymbolWeight::regular, red, QStringLiteral("leaderDelete"),
                                    text("leader.delete_command_named").arg(command.title), row);
        connect(remove, &QToolButton::clicked, this, [this, id = command.id] { model_.removeLeaderCommand(id); });
        buttons->addWidget(remove);
    }
    line->addLayout(buttons);
    return row;
}

void LeaderPane::showEvent(QShowEvent* event) {
    RebuiltPane::showEvent(event);
    // The constructor's call to follow() reports only later changes, so an edit already going on
    // is picked up here. Qt marks the widget visible before it delivers this event, so the
    // isVisible() test passes.
    presentSheet();
}

// The sheet is open exactly while the model edits a command or makes a new one and the pane is shown. A pane
// made while an edit goes on (again for another language) opens it once it shows in the window, whose look
// the sheet takes.
void LeaderPane::presentSheet() {
    const bool editing = model_.leaderEditingCommand() || model_.leaderIsCreatingNew();
    if (editing && !sheet_ && isVisible()) {
        sheet_ = new EditLeaderCommandSheet(model_, chooseApplication_, this);
        // open() returns at once, unlike exec(), so no result is awaited here: the end of the edit
        // arrives as a change in the model.
        sheet_->open();
    } else if (!editing && sheet_) {
        sheet_->hide();
        // The edit can end from a handler of the sheet itself, so deleting it here could destroy
        // an object whose code is still running. It is hidden now and deleted from the event loop;
        // clearing the pointer at once lets the next edit open a new sheet meanwhile.
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
}

SettingsPage leaderSettingsPage(EditLeaderCommandSheet::ChooseApplication chooseApplication) {
    // The chooser is captured by value because the page keeps this function after the call has
    // returned. Each pane made gets its own copy and starts without a parent.
    return settingsPage(QStringLiteral("leader"), [chooseApplication](SettingsModel& model) -> QWidget* {
        return new LeaderPane(model, chooseApplication);
    });
}

} // namespace velto

#include "moc_leader_pane.cpp"
