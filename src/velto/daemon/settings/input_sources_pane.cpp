/*
 * Builds the settings page for input sources and terminals: the default source, the application
 * cards, then the terminal integrations with their diagnostics. build() lays out the three
 * sections once, and the parts that change follow the model by themselves, either built again by a
 * RebuiltPart or updated in place through follow(), each for the properties it names. User actions
 * go the other way, through model operations, and come back to the widgets as property changes. A
 * new part therefore has to name every property it reads, or it will show old values.
 */
#include "velto/daemon/settings/input_sources_pane.h"

#include "base/user_home.h"
#include "velto/daemon/settings/app_card.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

QLabel* smallText(const QString& text, double pixelSize, const QColor& colour, QWidget* parent,
                  QFont::Weight weight = QFont::Normal, bool monospaced = false) {
    // `parent` may be null when the caller hands the label to a layout or row that takes it over.
    auto* label = new QLabel(text, parent);
    styleText(label, pixelSize, weight, colour, monospaced);
    return label;
}

// A heading or hint that wraps where the pane is too narrow for it and the button beside it.
QLabel* wrappingText(const QString& text, double pixelSize, const QColor& colour, QFont::Weight weight = QFont::Normal) {
    auto* label = new WrappingLabel(text);
    styleText(label, pixelSize, weight, colour);
    return label;
}

// Returns the widget rather than its layout, so a call can be nested in an expression; callers add
// their content through layout().
QWidget* column(QWidget* owner, int spacing, Qt::Alignment alignment = {}) {
    auto* stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    stack->setAlignment(alignment);
    return owner;
}

// Whether one integration of the configuration is on, turned through the model's operation for it, which
// also reads what the integration sees again.
template <typename Integration>
Setting<bool> integrationSwitch(Integration Integrations::*integration,
                                std::function<void(SettingsModel& model, bool on)> turn) {
    // The member pointer picks the integration, and the template admits integrations of different
    // types as long as each has an `enabled` flag. Reading comes straight from the configuration,
    // while writing goes through `turn`, so that the model can do more than flip the flag.
    return {SettingsProperty::config,
            [integration](const SettingsModel& model) {
                return (model.config().integrations.*integration).enabled;
            },
            [turn = std::move(turn)](SettingsModel& model, const bool& on) { turn(model, on); }};
}

} // namespace

// Joins the panes in list order, each as program, then kind, session and pane id in brackets:
// program vim in session main, pane %3, of a kind named tmux gives "vim (tmux · main · %3)". A
// pane whose program is unknown shows "?". An empty list gives an empty string, so diagnostics()
// puts its own text in that case.
QString focusedPanesLine(const QList<PaneFocus>& panes) {
    QStringList shown;
    for (const PaneFocus& pane : panes) {
        shown << (pane.command.isEmpty() ? QStringLiteral("?") : pane.command) + QStringLiteral(" (") +
                     rawName(pane.kind) + QStringLiteral(" · ") + pane.session + QStringLiteral(" · ") +
                     pane.paneId + QLatin1Char(')');
    }
    return shown.join(QStringLiteral(", "));
}

InputAndTerminalsPane::InputAndTerminalsPane(SettingsModel& model, const FocusedApplication& applications,
                                             QWidget* parent)
    : RebuiltPane(model, {}, parent)
    , applications_(applications) {
    setObjectName(QStringLiteral("inputSourcesPane"));
    // Called here rather than from the base constructor, where a virtual call would not yet reach
    // this class's build() and applications_ would not be set.
    rebuild();
}

void InputAndTerminalsPane::build(QVBoxLayout* column) {
    column->addWidget(globalDefault());
    column->addWidget(applicationRules());
    column->addWidget(integrations());
}

QWidget* InputAndTerminalsPane::globalDefault() {
    auto* section = new SettingSection(text("sources.sec_global"));
    auto* picker = new SourcePicker(model_, {&Config::defaultInputSource}, false);
    picker->setObjectName(QStringLiteral("defaultSource"));
    setPickerWidth(picker, 200);
    section->add(new SettingRow(model_, text("sources.default_src"), text("sources.default_src_desc"), picker));
    return section;
}

QWidget* InputAndTerminalsPane::applicationRules() {
    auto* section = new SettingSection(text("sources.sec_app_rules"));
    // The cards show the rules as stored: built again after each edit.
    section->add(new RebuiltPart(model_, {SettingsProperty::config},
                                 [this](QVBoxLayout* column) { applicationCards(column); }));
    return section;
}

// Runs again for each configuration change, so the list of applications read here serves both the
// cards and the menu and the two cannot disagree.
void InputAndTerminalsPane::applicationCards(QVBoxLayout* section) {
    const QStringList apps = model_.apps();

    // The menu receives the applications already listed as a set, next to the callback that adds
    // the chosen one to the model.
    auto* add = new AddAppMenu(applications_, text("sources.add_app"), appChooserTexts(model_.language()), std::set<QString>(apps.begin(), apps.end()),
                               [this](const QString& id) { model_.addApp(id); });
    add->setObjectName(QStringLiteral("addAppRule"));
    QWidget* header = besideOrUnder(wrappingText(text("sources.app_rules_hint"), 11, Theme::textSecondary), add, 12);
    header->layout()->setContentsMargins(0, 0, 0, 6);
    section->addWidget(header);

    if (apps.isEmpty()) {
        auto* none = smallText(text("sources.no_rules"), 11, Theme::textSecondary, nullptr);
        none->setObjectName(QStringLiteral("noRules"));
        none->setContentsMargins(0, 8, 0, 8);
        section->addWidget(none);
        // The header with the add button is already in place, so a list without rules can still
        // get its first one.
        return;
    }
    auto* cards = column(new QWidget, 8);
    for (const QString& app : apps)
        cards->layout()->addWidget(new AppCardView(model_, app, cards));
    section->addWidget(cards);
}

QWidget* InputAndTerminalsPane::integrations() {
    auto* section = new SettingSection(text("sources.sec_mux"));
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        const QString name = rawName(kind);
        // Any kind other than tmux is taken as Zellij, here and in the switch name and description
        // below; a further kind needs its own case in all three places. The conditional also
        // relies on both members having the same type.
        const Setting<bool> enabled =
            integrationSwitch(kind == MultiplexerKind::tmux ? &Integrations::tmux : &Integrations::zellij,
                              [kind](SettingsModel& model, bool on) { model.setEnabled(kind, on); });
        // Two lines aligned to the right: the hook signal beside the switch, and under them the
        // path of the binary.
        auto* control = column(new QWidget, 4, Qt::AlignRight);
        auto* status = new QWidget(control);
        auto* statusLine = new QHBoxLayout(status);
        statusLine->setContentsMargins(0, 0, 0, 0);
        statusLine->setSpacing(8);
        // The hook's last signal, as last read.
        statusLine->addWidget(new RebuiltPart(
            model_, {SettingsProperty::focusSignalInstalled, SettingsProperty::lastFocusSignal},
            [this, kind, name](QVBoxLayout* line) {
                // Both are searched by kind, and a missing entry is a valid state: no entry reads
                // as a hook that is not installed, or as no signal time.
                const auto installed = model_.focusSignalInstalled().find(kind);
                const auto last = model_.lastFocusSignal().find(kind);
                auto* signal = new SignalRow(
                    installed != model_.focusSignalInstalled().end() && installed->second,
                    last == model_.lastFocusSignal().end() ? std::nullopt
                                                           : std::optional<QDateTime>(last->second),
                    model_.language());
                signal->setObjectName(name + QStringLiteral("Signal"));
                line->addWidget(signal);
            }));
        statusLine->addWidget(
            bindSwitch(model_, kind == MultiplexerKind::tmux ? "tmuxEnabled" : "zellijEnabled", enabled));
        control->layout()->addWidget(status);
        // The binary the integration runs, while it is on.
        auto* path = smallText(QString(), 10, Theme::textSecondary, control, QFont::Normal, true);
        path->setObjectName(name + QStringLiteral("Binary"));
        // Two properties are followed because the line depends on both: the configuration decides
        // whether it is visible, the multiplexers which binary it names. `enabled` is captured by
        // value, since the loop's own object is gone by the time a later change arrives.
        follow(model_, path, {SettingsProperty::config, SettingsProperty::multiplexers},
               [this, kind, path, enabled] {
                   const std::optional<QString> binary = model_.binary(kind);
                   // A binary inside the home directory is shown in its shortened form; without a
                   // binary the line says so, in red.
                   path->setText(binary ? abbreviateHome(*binary, QDir::homePath())
                                        : text("sources.binary_not_found"));
                   styleText(path, 10, QFont::Normal, binary ? Theme::textSecondary : Theme::red, true);
                   path->setVisible(enabled.read(model_));
               });
        control->layout()->addWidget(path);
        const char* description = kind == MultiplexerKind::tmux ? "sources.tmux_desc" : "sources.zellij_desc";
        section->add(new SettingRow(model_, name, text(description), control));
    }

    section->add(ghosttyRow());

    // The shell hook, while an integration detects programs.
    auto* shellHook = new SettingRow(
        model_, text("sources.shell_title"), text("sources.shell_desc"),
        bindSwitch(model_, "shellHookEnabled",
                   integrationSwitch(&Integrations::shellHook,
                                     [](SettingsModel& model, bool on) { model.setShellHookEnabled(on); })));
    // The row is hidden rather than left out, so turning an integration on or off shows or hides
    // it without building the section again.
    followConfig(model_, shellHook, [shellHook](const Config& config) {
        shellHook->setVisible(config.integrations.detectsPrograms());
    });
    section->add(shellHook);
    section->add(diagnostics());
    return section;
}

// Has two forms, chosen once when the page is built: a plain notice when the model does not follow
// Ghostty's splits, else the automation status beside the switch.
QWidget* InputAndTerminalsPane::ghosttyRow() {
    if (!model_.followsGhosttySplits()) {
        // A switch here would change nothing: the row says so and why, as the automation row of the general
        // page does. A value stored in the file is left as it is.
        auto* unavailable = smallText(text("gen.unavailable"), 11.5, Theme::textSecondary, nullptr);
        unavailable->setObjectName(QStringLiteral("ghosttyUnavailable"));
        return new SettingRow(model_, text("sources.ghostty_title"), text("gen.ghostty_auto_desc"),
                              unavailable);
    }
    auto* ghostty = new QWidget;
    auto* ghosttyLine = new QHBoxLayout(ghostty);
    ghosttyLine->setContentsMargins(0, 0, 0, 0);
    ghosttyLine->setSpacing(8);
    // Whether Ghostty may be automated, as last read, while its integration is on.
    auto* ghosttyStatus = new RebuiltPart(
        model_, {SettingsProperty::config, SettingsProperty::ghosttyAutomation}, [this](QVBoxLayout* line) {
            // Adding no widget leaves the part empty, which is how the status disappears while the
            // integration is off.
            if (!model_.config().integrations.ghostty.enabled)
                return;
            const std::optional<GhosttyScripting::Automation>& automation = model_.ghosttyAutomation();
            // An optional without a value equals neither state, so as long as the automation state
            // is unknown no status is shown.
            if (automation == GhosttyScripting::Automation::granted) {
                auto* granted = smallText(text("sources.ghostty_granted"), 10.5, Theme::accentGreen, nullptr);
                granted->setObjectName(QStringLiteral("ghosttyStatus"));
                line->addWidget(granted);
            } else if (automation == GhosttyScripting::Automation::denied) {
                // No privacy page to open here: a refusal can only be reported.
                auto* unavailable = smallText(text("gen.unavailable"), 11, Theme::textSecondary, nullptr);
                unavailable->setObjectName(QStringLiteral("ghosttyStatus"));
                line->addWidget(unavailable);
            }
        });
    // Without this the empty part would stay in the row and keep its 8 pixels of spacing before
    // the switch.
    ghosttyStatus->setHiddenWhileEmpty(true);
    ghosttyLine->addWidget(ghosttyStatus);
    ghosttyLine->addWidget(
        bindSwitch(model_, "ghosttyEnabled",
                   integrationSwitch(&Integrations::ghostty,
                                     [](SettingsModel& model, bool on) { model.setGhosttyEnabled(on); })));
    return new SettingRow(model_, text("sources.ghostty_title"), text("sources.ghostty_desc"), ghostty);
}

QWidget* InputAndTerminalsPane::diagnostics() {
    auto* block = column(new QWidget, 6);
    block->setContentsMargins(0, 6, 0, 0);
    auto* refresh = new QPushButton(text("sources.refresh"));
    refresh->setObjectName(QStringLiteral("refreshDetection"));
    // Only asks the model to look again; the new panes reach the box below through the property it
    // follows.
    connect(refresh, &QPushButton::clicked, this, [this] { model_.refreshDetection(); });
    block->layout()->addWidget(
        besideOrUnder(wrappingText(text("sources.sec_diag"), 11, Theme::textMuted, QFont::DemiBold), refresh, 12));

    auto* box = new InputBox(Theme::border, block);
    box->setObjectName(QStringLiteral("diagnosticsBox"));
    auto* boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(10, 10, 10, 10);
    auto* line = new QLabel(box);
    line->setObjectName(QStringLiteral("diagnostics"));
    line->setWordWrap(true);
    // Text and style are set together on each change, because both depend on whether there are
    // panes: a list is shown monospaced in the primary colour, the message for none in the normal
    // font and secondary colour.
    follow(model_, line, {SettingsProperty::panes}, [this, line] {
        const QList<PaneFocus>& panes = model_.panes();
        line->setText(panes.isEmpty() ? text("sources.no_focused_pane") : focusedPanesLine(panes));
        styleText(line, 11.5, QFont::Normal, panes.isEmpty() ? Theme::textSecondary : Theme::textPrimary,
                  !panes.isEmpty());
    });
    // The stretch lets the label take the full width of the box, so a long list of panes wraps
    // only at its edge.
    boxLine->addWidget(line, 1);
    block->layout()->addWidget(box);
    return block;
}

// The page keeps a reference to `applications` and passes it to each pane it creates, so the
// object must outlive the page and those panes. The pane itself is created only when the function
// given here is called with a model.
SettingsPage inputSourcesSettingsPage(const FocusedApplication& applications) {
    return settingsPage(QStringLiteral("apps"), [&applications](SettingsModel& model) -> QWidget* {
        return new InputAndTerminalsPane(model, applications);
    });
}

} // namespace velto

#include "moc_input_sources_pane.cpp"
