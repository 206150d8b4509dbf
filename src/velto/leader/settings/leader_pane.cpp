#include "velto/leader/settings/leader_pane.h"

#include "velto/leader/settings/edit_leader_command_sheet.h"
#include "velto/leader/settings/leader_command_texts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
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

// The trigger key's choices, in menu order.
constexpr std::pair<ModifierKey, const char*> triggerKeys[] = {
    {ModifierKey::rightCommand, "Right ⌘ (Hyper)"},
    {ModifierKey::rightOption, "Right ⌥ (Meh)"},
};

QToolButton* symbolButton(const char* symbol, double pointSize, SymbolWeight weight, QColor colour,
                          const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const QImage image = symbolImage(QString::fromLatin1(symbol),
                                     {.pointSize = pointSize, .weight = weight, .color = colour,
                                      .devicePixelRatio = parent->devicePixelRatioF()});
    button->setIcon(QIcon(QPixmap::fromImage(image)));
    button->setIconSize(image.deviceIndependentSize().toSize());
    return button;
}

QSlider* slider(const SliderScale& scale, const QString& name) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(name);
    slider->setRange(0, scale.positions());
    slider->setSingleStep(1);
    slider->setPageStep(1);
    slider->setFixedWidth(120);
    return slider;
}

QLabel* valueLabel(int width, const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    styleText(label, 11.5, QFont::Normal, Theme::textPrimary, true);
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
    line->addWidget(slider);
    line->addWidget(value);
    return pair;
}

void setQuietly(QSlider* slider, int position) {
    if (slider->isSliderDown())
        return;
    const QSignalBlocker quiet(slider);
    slider->setValue(position);
}

bool isSubmenu(const LeaderCommand& command) {
    return std::holds_alternative<LeaderAction::Submenu>(command.action.value);
}

} // namespace

int SliderScale::positions() const {
    return static_cast<int>(std::lround((to - from) / step));
}

int SliderScale::position(double value) const {
    return std::clamp(static_cast<int>(std::lround((value - from) / step)), 0, positions());
}

double SliderScale::value(int position) const {
    return from + step * position;
}

qint64 delayFromSlider(double milliseconds) {
    return static_cast<qint64>(milliseconds);
}

qint64 timeoutFromSlider(double seconds) {
    return static_cast<qint64>(seconds * 1000);
}

QString delayText(qint64 milliseconds) {
    return QString::asprintf("%lld ms", static_cast<long long>(milliseconds));
}

QString timeoutText(qint64 milliseconds) {
    return QString::asprintf("%.1f s", static_cast<double>(milliseconds) / 1000);
}

LeaderPane::LeaderPane(SettingsModel& model, EditLeaderCommandSheet::ChooseApplication chooseApplication,
                       QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , chooseApplication_(std::move(chooseApplication)) {
    setObjectName(QStringLiteral("leaderPane"));
    tightColumn(this);
    // Each time the pane is shown with nothing expanded, every top-level submenu opens.
    if (model_.leaderExpandedSubmenus().empty()) {
        for (const LeaderCommand& command : model_.config().leader.commands) {
            if (isSubmenu(command) && !model_.leaderExpandedSubmenus().contains(command.id))
                model_.toggleLeaderSubmenuExpanded(command.id);
        }
    }
    connect(&model_, &SettingsModel::changed, this, [this](const QByteArray& property) {
        if (property == "language") {
            rebuild();
        } else if (property == "config") {
            showSettings();
            showCommands();
        } else if (property == "leaderExpandedSubmenus") {
            showCommands();
        } else if (property == "leaderEditingCommand" || property == "leaderIsCreatingNew") {
            presentSheet();
        }
    });
    rebuild();
    presentSheet();
}

LeaderPane::~LeaderPane() {
    delete sheet_;
}

void LeaderPane::rebuild() {
    QVBoxLayout* column = replacePaneContent(this, content_);
    column->addWidget(triggerSection());
    column->addWidget(commandSection());
    showSettings();
    shownCommands_.reset();
    showCommands();
}

QWidget* LeaderPane::triggerSection() {
    const AppLanguage language = model_.language();
    const auto text = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    auto* section = new SettingSection(text("leader.title"), content_);

    key_ = new QComboBox;
    key_->setObjectName(QStringLiteral("leaderKey"));
    key_->setFixedWidth(170);
    for (const auto& [key, name] : triggerKeys)
        key_->addItem(QString::fromUtf8(name));
    connect(key_, &QComboBox::activated, this, [this](int index) {
        const ModifierKey key = triggerKeys[index].first;
        model_.edit([key](Config& config) { config.leader.key = key; });
    });
    section->add(new SettingRow(model_, text("leader.trigger_key"), text("leader.trigger_key_desc"), key_));

    showMenu_ = new ToggleSwitch;
    showMenu_->setObjectName(QStringLiteral("leaderShowMenu"));
    connect(showMenu_, &QAbstractButton::clicked, this, [this](bool on) {
        model_.edit([on](Config& config) { config.leader.showMenu = on; });
        showSettings();
    });
    section->add(new SettingRow(model_, text("leader.show_menu"), text("leader.show_menu_desc"), showMenu_));

    delay_ = slider(delayScale, QStringLiteral("leaderDelay"));
    delayValue_ = valueLabel(50, QStringLiteral("leaderDelayValue"));
    connect(delay_, &QSlider::valueChanged, this, [this](int position) {
        const qint64 delay = delayFromSlider(delayScale.value(position));
        model_.edit([delay](Config& config) { config.leader.menuDelayMs = delay; });
    });
    section->add(new SettingRow(model_, text("leader.delay"), text("leader.delay_desc"),
                                sliderWithValue(delay_, delayValue_)));

    timeout_ = slider(timeoutScale, QStringLiteral("leaderTimeout"));
    timeoutValue_ = valueLabel(45, QStringLiteral("leaderTimeoutValue"));
    connect(timeout_, &QSlider::valueChanged, this, [this](int position) {
        const qint64 timeout = timeoutFromSlider(timeoutScale.value(position));
        model_.edit([timeout](Config& config) { config.leader.timeoutMs = timeout; });
    });
    section->add(new SettingRow(model_, text("leader.timeout"), text("leader.timeout_desc"),
                                sliderWithValue(timeout_, timeoutValue_)));
    return section;
}

// Shows the stored values without writing them: a value off the sliders' steps or the picker's choices
// stays as stored until the user picks another.
void LeaderPane::showSettings() {
    const LeaderConfig& leader = model_.config().leader;
    const auto* key = std::find_if(std::begin(triggerKeys), std::end(triggerKeys),
                                   [&leader](const auto& choice) { return choice.first == leader.key; });
    key_->setCurrentIndex(key == std::end(triggerKeys) ? -1 : static_cast<int>(key - std::begin(triggerKeys)));
    showMenu_->setChecked(leader.showMenu);
    setQuietly(delay_, delayScale.position(static_cast<double>(leader.menuDelayMs)));
    delayValue_->setText(delayText(leader.menuDelayMs));
    setQuietly(timeout_, timeoutScale.position(static_cast<double>(leader.timeoutMs) / 1000));
    timeoutValue_->setText(timeoutText(leader.timeoutMs));
}

QWidget* LeaderPane::commandSection() {
    const AppLanguage language = model_.language();
    const auto text = [language](const char* key) { return Localization::string(QString::fromLatin1(key), language); };
    auto* section = new SettingSection(text("leader.commands"), content_);

    commandList_ = new QWidget;
    commandList_->setObjectName(QStringLiteral("leaderCommands"));
    tightColumn(commandList_)->setContentsMargins(0, 4, 0, 4);
    section->add(commandList_);

    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(12);
    auto* add = new QPushButton(text("leader.add_command"), bar);
    add->setObjectName(QStringLiteral("leaderAdd"));
    add->setIcon(QIcon(QPixmap::fromImage(symbolImage(u"plus", {.pointSize = 11.5, .color = Theme::textPrimary}))));
    styleText(add, 11.5, QFont::Normal, Theme::textPrimary);
    connect(add, &QPushButton::clicked, this, [this] { model_.startEditingLeaderCommand(std::nullopt, true, std::nullopt); });
    line->addWidget(add);
    line->addStretch(1);
    auto* reset = new QPushButton(text("leader.reset_defaults"), bar);
    reset->setObjectName(QStringLiteral("leaderReset"));
    reset->setFlat(true);
    styleText(reset, 11, QFont::Normal, Theme::textSecondary);
    connect(reset, &QPushButton::clicked, this, [this] { model_.resetLeaderCommands(); });
    line->addWidget(reset);
    section->add(bar);
    return section;
}

void LeaderPane::showCommands() {
    const std::vector<LeaderCommand>& commands = model_.config().leader.commands;
    if (shownCommands_ == commands && shownExpanded_ == model_.leaderExpandedSubmenus())
        return;
    shownCommands_ = commands;
    shownExpanded_ = model_.leaderExpandedSubmenus();
    QLayout* list = commandList_->layout();
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const LeaderCommand& command : commands) {
        list->addWidget(commandRow(command, false));
        const auto* submenu = std::get_if<LeaderAction::Submenu>(&command.action.value);
        if (submenu && shownExpanded_.contains(command.id)) {
            for (const LeaderCommand& item : submenu->items)
                list->addWidget(commandRow(item, true));
        }
        if (command.id != commands.back().id)
            list->addWidget(hairline(commandList_, 0.15));
    }
}

QWidget* LeaderPane::commandRow(const LeaderCommand& command, bool isChild) {
    auto* row = new QWidget(commandList_);
    row->setObjectName(QStringLiteral("leaderRow"));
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
    badge->setFixedWidth(28);
    line->addWidget(badge);
    auto* title = new QLabel(command.title, row);
    title->setObjectName(QStringLiteral("leaderTitle"));
    styleText(title, 12.5, isChild ? QFont::Normal : QFont::Medium, Theme::textPrimary);
    // A long title wraps rather than widen the window.
    title->setWordWrap(true);
    line->addWidget(title, 1);

    const AppLanguage language = model_.language();
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 0, 0);
    buttons->setSpacing(8);
    if (const auto* submenu = std::get_if<LeaderAction::Submenu>(&command.action.value)) {
        const bool expanded = model_.leaderExpandedSubmenus().contains(command.id);
        auto* toggle = new QPushButton(QStringLiteral("%1 (%2)").arg(submenu->name).arg(submenu->items.size()), row);
        toggle->setObjectName(QStringLiteral("leaderToggle"));
        toggle->setFlat(true);
        toggle->setLayoutDirection(Qt::RightToLeft);
        toggle->setIcon(QIcon(QPixmap::fromImage(symbolImage(
            expanded ? u"chevron.down" : u"chevron.right", {.pointSize = 10, .color = Theme::textMuted}))));
        styleText(toggle, 11, QFont::Normal, Theme::textSecondary, true);
        connect(toggle, &QPushButton::clicked, this, [this, id = command.id] { model_.toggleLeaderSubmenuExpanded(id); });
        line->addWidget(toggle);
        auto* addChild = symbolButton("plus", 11, SymbolWeight::semibold, Theme::accentBlue,
                                      QStringLiteral("leaderAddChild"), row);
        addChild->setToolTip(Localization::string(QStringLiteral("leader.add_subcommand"), language));
        connect(addChild, &QToolButton::clicked, this,
                [this, id = command.id] { model_.startEditingLeaderCommand(std::nullopt, true, id); });
        buttons->addWidget(addChild);
    } else {
        auto* description = new QLabel(actionDescription(command.action, language), row);
        description->setObjectName(QStringLiteral("leaderAction"));
        styleText(description, 11, QFont::Normal, Theme::textSecondary, true);
        line->addWidget(description);
        auto* edit = symbolButton("pencil", 11, SymbolWeight::regular, Theme::textSecondary,
                                  QStringLiteral("leaderEdit"), row);
        edit->setToolTip(Localization::string(QStringLiteral("leader.edit_command"), language));
        connect(edit, &QToolButton::clicked, this,
                [this, command] { model_.startEditingLeaderCommand(command, false, std::nullopt); });
        buttons->addWidget(edit);
        QColor red = Theme::red;
        red.setAlphaF(0.7f);
        auto* remove = symbolButton("trash", 11, SymbolWeight::regular, red, QStringLiteral("leaderDelete"), row);
        connect(remove, &QToolButton::clicked, this, [this, id = command.id] { model_.removeLeaderCommand(id); });
        buttons->addWidget(remove);
    }
    line->addLayout(buttons);
    return row;
}

// The sheet is open exactly while the model edits a command or makes a new one.
void LeaderPane::presentSheet() {
    const bool editing = model_.leaderEditingCommand() || model_.leaderIsCreatingNew();
    if (editing && !sheet_) {
        sheet_ = new EditLeaderCommandSheet(model_, chooseApplication_, this);
        sheet_->open();
    } else if (!editing && sheet_) {
        sheet_->hide();
        sheet_->deleteLater();
        sheet_ = nullptr;
    }
}

SettingsPage leaderSettingsPage(EditLeaderCommandSheet::ChooseApplication chooseApplication) {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("leader"));
    page.makePane = [chooseApplication](SettingsModel& model) -> QWidget* {
        return new LeaderPane(model, chooseApplication);
    };
    return page;
}

} // namespace velto
