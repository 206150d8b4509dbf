#include "velto/safari_pip/settings/safari_pip_pane.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/choice_picker.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace velto {

namespace {

struct TriggerRow {
    const char* title;
    const char* description;
    bool SafariPiPConfig::*field;
    const char* name;
};

constexpr std::array<TriggerRow, 3> triggerRows{{
    {"safari.tab_switch", "safari.tab_switch_desc", &SafariPiPConfig::tabSwitch, "tabSwitch"},
    {"safari.window_switch", "safari.window_switch_desc", &SafariPiPConfig::windowSwitch, "windowSwitch"},
    {"safari.scroll_switch", "safari.scroll_switch_desc", &SafariPiPConfig::scrollSwitch, "scrollSwitch"},
}};

// What the warning row says while the browsers do not run the extension's host.
QString statusWarning(SafariExtension::State state) {
    if (state == SafariExtension::State::off)
        return QStringLiteral("Turned off in the browser → Extensions → Velto");
    return QStringLiteral("The extension is not registered (press the button above, or reinstall Velto)");
}

// The site editor: its text is derived from the stored list, and each change of it by the user goes to
// `edited`; a text set from the list is not an edit.
class SiteEditor final : public QPlainTextEdit {
public:
    SiteEditor(const std::vector<QString>& sites, std::function<void(const QString&)> edited)
        : edited_(std::move(edited)) {
        setPlainText(QStringList(sites.begin(), sites.end()).join(u'\n'));
        connect(this, &QPlainTextEdit::textChanged, this, [this] { edited_(toPlainText()); });
    }

private:
    std::function<void(const QString&)> edited_;
};

} // namespace

SafariPiPPane::SafariPiPPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {"config", "language", "safariExtension"}, parent) {
    setObjectName(QStringLiteral("safariPiPPane"));
    rebuild();
}

std::vector<QString> SafariPiPPane::parseSites(const QString& text) {
    // Key terms are split by the same rule.
    return parseKeyterms(text);
}

void SafariPiPPane::build(QVBoxLayout* column) {
    for (QWidget* section : {status(), triggers(), filtering()})
        column->addWidget(section);
}

QWidget* SafariPiPPane::status() {
    auto* status = new SettingSection(text("safari.sec_status"));
    auto* open = new QPushButton(text("safari.open_settings"));
    open->setObjectName(QStringLiteral("openSettings"));
    connect(open, &QPushButton::clicked, this, [this] { model_.openSafariExtensionPreferences(); });
    status->add(new SettingRow(model_, text("safari.open_settings"), std::nullopt, open));
    if (model_.safariExtension() != SafariExtension::State::on) {
        auto* warning = new QLabel(statusWarning(model_.safariExtension()));
        warning->setObjectName(QStringLiteral("statusWarning"));
        styleText(warning, 11.5, QFont::Normal, Theme::textSecondary);
        status->add(new SettingRow(model_, text("safari.status_warning"), std::nullopt, warning));
    }
    return status;
}

QWidget* SafariPiPPane::triggers() {
    const SafariPiPConfig section = model_.config().safariPiP;
    auto* triggers = new SettingSection(text("safari.sec_triggers"));
    for (const TriggerRow& row : triggerRows) {
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QString::fromLatin1(row.name));
        toggle->setChecked(section.*row.field);
        connect(toggle, &QAbstractButton::clicked, this, [this, field = row.field](bool on) {
            model_.edit([field, on](Config& config) { config.safariPiP.*field = on; });
            model_.refreshSafariExtension();
        });
        triggers->add(new SettingRow(model_, text(row.title), text(row.description), toggle));
    }
    return triggers;
}

QWidget* SafariPiPPane::filtering() {
    const SafariPiPConfig section = model_.config().safariPiP;
    auto* filtering = new SettingSection(text("safari.sec_filtering"));
    const std::vector<Choice<QString>> modes{
        {QStringLiteral("blacklist"), text("safari.blacklist")},
        {QStringLiteral("whitelist"), text("safari.whitelist")},
    };
    QComboBox* mode = choicePicker<QString>(modes, section.listMode, 220, [this](const QString& chosen) {
        model_.edit([chosen](Config& config) { config.safariPiP.listMode = chosen; });
        model_.refreshSafariExtension();
    });
    mode->setObjectName(QStringLiteral("listMode"));
    filtering->add(new SettingRow(model_, text("safari.mode"), text("safari.mode_desc"), mode));

    auto* sites = new SiteEditor(section.sites, [this](const QString& typed) {
        const std::vector<QString> parsed = parseSites(typed);
        model_.edit([&parsed](Config& config) { config.safariPiP.sites = parsed; });
        model_.refreshSafariExtension();
    });
    sites->setObjectName(QStringLiteral("sites"));
    sites->setFixedHeight(70);
    sites->setMinimumWidth(240);
    sites->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = sites->font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    sites->setFont(font);
    const auto css = [](const QColor& colour) {
        return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alpha());
    };
    sites->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 6px; }")
                             .arg(css(Theme::bgInput), css(Theme::textPrimary), css(Theme::border)));
    filtering->add(new SettingRow(model_, text("safari.sites"), text("safari.sites_desc"), sites));
    return filtering;
}

SettingsPage safariPiPSettingsPage() {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("safari"));
    page.makePane = [](SettingsModel& model) -> QWidget* { return new SafariPiPPane(model); };
    return page;
}

} // namespace velto
