#include "velto/daemon/settings/input_sources_pane.h"

#include "base/user_home.h"
#include "velto/daemon/settings/app_card.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

namespace {

QLabel* smallText(const QString& text, double pixelSize, const QColor& colour, QWidget* parent,
                  QFont::Weight weight = QFont::Normal, bool monospaced = false) {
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

QWidget* column(QWidget* owner, int spacing, Qt::Alignment alignment = {}) {
    auto* stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    stack->setAlignment(alignment);
    return owner;
}

} // namespace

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
    : RebuiltPane(model,
                  {SettingsProperty::language, SettingsProperty::config, SettingsProperty::sources,
                   SettingsProperty::multiplexers, SettingsProperty::focusSignalInstalled,
                   SettingsProperty::lastFocusSignal, SettingsProperty::ghosttyAutomation,
                   SettingsProperty::panes},
                  parent)
    , applications_(applications) {
    setObjectName(QStringLiteral("inputSourcesPane"));
    rebuild();
}

void InputAndTerminalsPane::build(QVBoxLayout* column) {
    column->addWidget(globalDefault());
    column->addWidget(applicationRules());
    column->addWidget(integrations());
}

QWidget* InputAndTerminalsPane::globalDefault() {
    auto* section = new SettingSection(text("sources.sec_global"));
    auto* picker = new SourcePicker(model_, model_.config().defaultInputSource, false, [this](const QString& id) {
        model_.edit([&id](Config& config) { config.defaultInputSource = id; });
    });
    picker->setObjectName(QStringLiteral("defaultSource"));
    setPickerWidth(picker, 200);
    section->add(new SettingRow(model_, text("sources.default_src"), text("sources.default_src_desc"), picker));
    return section;
}

QWidget* InputAndTerminalsPane::applicationRules() {
    auto* section = new SettingSection(text("sources.sec_app_rules"));
    const QStringList apps = model_.apps();

    auto* add = new AddAppMenu(applications_, text("sources.add_app"), std::set<QString>(apps.begin(), apps.end()),
                               [this](const QString& id) { model_.addApp(id); });
    add->setObjectName(QStringLiteral("addAppRule"));
    QWidget* header = besideOrUnder(wrappingText(text("sources.app_rules_hint"), 11, Theme::textSecondary), add, 12);
    header->layout()->setContentsMargins(0, 0, 0, 6);
    section->add(header);

    if (apps.isEmpty()) {
        auto* none = smallText(text("sources.no_rules"), 11, Theme::textSecondary, nullptr);
        none->setObjectName(QStringLiteral("noRules"));
        none->setContentsMargins(0, 8, 0, 8);
        section->add(none);
        return section;
    }
    auto* cards = column(new QWidget, 8);
    for (const QString& app : apps)
        cards->layout()->addWidget(new AppCardView(model_, app, cards));
    section->add(cards);
    return section;
}

QWidget* InputAndTerminalsPane::integrations() {
    const Integrations& integrations = model_.config().integrations;
    auto* section = new SettingSection(text("sources.sec_mux"));
    const auto smallSwitch = [](bool on, const char* name, auto set) {
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QString::fromLatin1(name));
        toggle->setChecked(on);
        QObject::connect(toggle, &QAbstractButton::clicked, toggle, set);
        return toggle;
    };

    for (const MultiplexerKind kind : allMultiplexerKinds) {
        const QString name = rawName(kind);
        const bool enabled = kind == MultiplexerKind::tmux ? integrations.tmux.enabled : integrations.zellij.enabled;
        auto* control = column(new QWidget, 4, Qt::AlignRight);
        auto* status = new QWidget(control);
        auto* statusLine = new QHBoxLayout(status);
        statusLine->setContentsMargins(0, 0, 0, 0);
        statusLine->setSpacing(8);
        const auto installed = model_.focusSignalInstalled().find(kind);
        const auto last = model_.lastFocusSignal().find(kind);
        auto* signal = new SignalRow(
            installed != model_.focusSignalInstalled().end() && installed->second,
            last == model_.lastFocusSignal().end() ? std::nullopt : std::optional<QDateTime>(last->second),
            model_.language(), status);
        signal->setObjectName(name + QStringLiteral("Signal"));
        statusLine->addWidget(signal);
        statusLine->addWidget(smallSwitch(enabled, kind == MultiplexerKind::tmux ? "tmuxEnabled" : "zellijEnabled",
                                          [this, kind](bool on) { model_.setEnabled(kind, on); }));
        control->layout()->addWidget(status);
        if (enabled) {
            const std::optional<QString> binary = model_.binary(kind);
            auto* path = smallText(binary ? abbreviateHome(*binary, QDir::homePath()) : QStringLiteral("Binary not found"),
                                   10, binary ? Theme::textSecondary : Theme::red, control, QFont::Normal, true);
            path->setObjectName(name + QStringLiteral("Binary"));
            control->layout()->addWidget(path);
        }
        const char* description = kind == MultiplexerKind::tmux ? "sources.tmux_desc" : "sources.zellij_desc";
        section->add(new SettingRow(model_, name, text(description), control));
    }

    auto* ghostty = new QWidget;
    auto* ghosttyLine = new QHBoxLayout(ghostty);
    ghosttyLine->setContentsMargins(0, 0, 0, 0);
    ghosttyLine->setSpacing(8);
    const std::optional<GhosttyScripting::Automation>& automation = model_.ghosttyAutomation();
    if (integrations.ghostty.enabled && automation == GhosttyScripting::Automation::granted) {
        auto* granted = smallText(text("sources.ghostty_granted"), 10.5, Theme::accentGreen, ghostty);
        granted->setObjectName(QStringLiteral("ghosttyStatus"));
        ghosttyLine->addWidget(granted);
    } else if (integrations.ghostty.enabled && automation == GhosttyScripting::Automation::denied) {
        // No privacy page to open here: a refusal can only be reported.
        auto* unavailable = smallText(text("gen.unavailable"), 11, Theme::textSecondary, ghostty);
        unavailable->setObjectName(QStringLiteral("ghosttyStatus"));
        ghosttyLine->addWidget(unavailable);
    }
    ghosttyLine->addWidget(smallSwitch(integrations.ghostty.enabled, "ghosttyEnabled",
                                       [this](bool on) { model_.setGhosttyEnabled(on); }));
    section->add(new SettingRow(model_, text("sources.ghostty_title"), text("sources.ghostty_desc"), ghostty));

    if (integrations.detectsPrograms()) {
        section->add(new SettingRow(model_, text("sources.shell_title"), text("sources.shell_desc"),
                                    smallSwitch(integrations.shellHook.enabled, "shellHookEnabled",
                                                [this](bool on) { model_.setShellHookEnabled(on); })));
    }
    section->add(diagnostics());
    return section;
}

QWidget* InputAndTerminalsPane::diagnostics() {
    auto* block = column(new QWidget, 6);
    block->setContentsMargins(0, 6, 0, 0);
    auto* refresh = new QPushButton(text("sources.refresh"));
    refresh->setObjectName(QStringLiteral("refreshDetection"));
    connect(refresh, &QPushButton::clicked, this, [this] { model_.refreshDetection(); });
    block->layout()->addWidget(
        besideOrUnder(wrappingText(text("sources.sec_diag"), 11, Theme::textMuted, QFont::DemiBold), refresh, 12));

    auto* box = new InputBox(Theme::border, block);
    box->setObjectName(QStringLiteral("diagnosticsBox"));
    auto* boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(10, 10, 10, 10);
    const QList<PaneFocus>& panes = model_.panes();
    auto* line = panes.isEmpty() ? smallText(text("sources.no_focused_pane"), 11.5, Theme::textSecondary, box)
                                 : smallText(focusedPanesLine(panes), 11.5, Theme::textPrimary, box, QFont::Normal, true);
    line->setObjectName(QStringLiteral("diagnostics"));
    line->setWordWrap(true);
    boxLine->addWidget(line, 1);
    block->layout()->addWidget(box);
    return block;
}

SettingsPage inputSourcesSettingsPage(const FocusedApplication& applications) {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("apps"));
    page.makePane = [&applications](SettingsModel& model) -> QWidget* {
        return new InputAndTerminalsPane(model, applications);
    };
    return page;
}

} // namespace velto
