/*
 * Builds the picture-in-picture tab from three sections: the state of the browser extension, the
 * events that trigger it and the site filter. build() makes them anew on each rebuild, while the
 * warning row follows the extension's state in place. The switches, the list mode and the site
 * list are bound to fields of Config::safariPiP, and each binding carries refreshExtension, so an
 * edit there also has the model read the registration again.
 */
#include "velto/safari_pip/settings/safari_pip_pane.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>

namespace velto {

namespace {

// One switch of the triggers section: the text keys of its title and description, the field it
// edits and the name its control is bound under.
struct TriggerRow {
    const char* title;
    const char* description;
    bool SafariPiPConfig::*field;
    const char* name;
};

// The length has to match the entries: a missing one would be filled with null pointers, which
// triggers() would pass on as text keys and a field.
constexpr std::array<TriggerRow, 3> triggerRows{{
    {"safari.tab_switch", "safari.tab_switch_desc", &SafariPiPConfig::tabSwitch, "tabSwitch"},
    {"safari.window_switch", "safari.window_switch_desc", &SafariPiPConfig::windowSwitch, "windowSwitch"},
    {"safari.scroll_switch", "safari.scroll_switch_desc", &SafariPiPConfig::scrollSwitch, "scrollSwitch"},
}};

// The key of what the warning row says while the browsers do not run the extension's host.
const char* statusWarning(SafariExtension::State state) {
    // Every state but off gives the second key, even on; the row is hidden in that state, so the
    // text is not seen.
    return state == SafariExtension::State::off ? "safari.turned_off" : "safari.not_registered";
}

// An edit of the browser settings reads the extension's registration again.
void refreshExtension(SettingsModel& model) {
    model.refreshSafariExtension();
}

} // namespace

// No property is named because none of these sections offers a list that comes from the model.
SafariPiPPane::SafariPiPPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {}, parent) {
    setObjectName(QStringLiteral("safariPiPPane"));
    rebuild();
}

std::vector<QString> SafariPiPPane::parseSites(const QString& text) {
    // Key terms are split by the same rule.
    return parseKeyterms(text);
}

void SafariPiPPane::build(QVBoxLayout* column) {
    // A braced list is evaluated from left to right, so the sections are made in the order they
    // take in the column.
    for (QWidget* section : {status(), triggers(), filtering()})
        column->addWidget(section);
}

QWidget* SafariPiPPane::status() {
    auto* status = new SettingSection(text("safari.sec_status"));
    auto* open = new QPushButton(text("safari.open_settings"));
    open->setObjectName(QStringLiteral("openSettings"));
    connect(open, &QPushButton::clicked, this, [this] { model_.openSafariExtensionPreferences(); });
    status->add(new SettingRow(model_, text("safari.open_settings"), std::nullopt, open));
    // Has no text yet; the callback given to follow() below picks it from the extension's state.
    auto* warning = new QLabel;
    warning->setObjectName(QStringLiteral("statusWarning"));
    // The longer languages' sentence wraps rather than widen the window.
    warning->setWordWrap(true);
    styleText(warning, 11.5, QFont::Normal, Theme::textSecondary);
    auto* warningRow = new SettingRow(model_, text("safari.status_warning"), std::nullopt, warning);
    // The row joins the section before its visibility is followed, because a widget made visible
    // without a parent opens as a window of its own.
    status->add(warningRow);
    // Shown while the browsers do not run the extension's host.
    follow(model_, warningRow, {SettingsProperty::safariExtension}, [this, warning, warningRow] {
        const SafariExtension::State state = model_.safariExtension();
        warning->setText(text(statusWarning(state)));
        warningRow->setVisible(state != SafariExtension::State::on);
    });
    return status;
}

QWidget* SafariPiPPane::triggers() {
    auto* triggers = new SettingSection(text("safari.sec_triggers"));
    for (const TriggerRow& row : triggerRows) {
        ToggleSwitch* toggle =
            bindSwitch(model_, row.name, {&Config::safariPiP, row.field, refreshExtension});
        triggers->add(new SettingRow(model_, text(row.title), text(row.description), toggle));
    }
    return triggers;
}

QWidget* SafariPiPPane::filtering() {
    auto* filtering = new SettingSection(text("safari.sec_filtering"));
    // The first string of each pair is the stored value, which the controller also sends to the
    // extension unchanged as "listMode", so renaming one affects saved settings and the message
    // alike.
    const std::vector<Choice<QString>> modes{
        {QStringLiteral("blacklist"), text("safari.blacklist")},
        {QStringLiteral("whitelist"), text("safari.whitelist")},
    };
    QComboBox* mode = bindPicker<QString>(model_, "listMode", modes, 220,
                                          {&Config::safariPiP, &SafariPiPConfig::listMode, refreshExtension});
    filtering->add(new SettingRow(model_, text("safari.mode"), text("safari.mode_desc"), mode));

    // The two directions between list and text. They are not exact opposites: "a", a blank line
    // and "b" are read as two sites, which are written back as two lines.
    const TextForm<std::vector<QString>> lines{
        [](const std::vector<QString>& sites) { return QStringList(sites.begin(), sites.end()).join(u'\n'); },
        &SafariPiPPane::parseSites,
    };
    QPlainTextEdit* sites = bindTextEditor<std::vector<QString>>(
        model_, "sites", {&Config::safariPiP, &SafariPiPConfig::sites, refreshExtension}, lines);
    // The height stays at 70 pixels however many sites there are; a longer list scrolls.
    sites->setFixedHeight(70);
    sites->setMinimumWidth(240);
    sites->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = sites->font();
    font.setFamily(QStringLiteral("monospace"));
    // Lets Qt choose another fixed-width font where no family of that name is installed.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    sites->setFont(font);
    // Writes the alpha as well, on Qt's scale of 0 to 255, so that a translucent palette colour
    // stays translucent; opaque black becomes "rgba(0, 0, 0, 255)".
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
    return settingsPage(QStringLiteral("safari"),
                        [](SettingsModel& model) -> QWidget* { return new SafariPiPPane(model); });
}

} // namespace velto

#include "moc_safari_pip_pane.cpp"
