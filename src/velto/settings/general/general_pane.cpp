/*
 * Lays out the general tab as four sections, each made by its own method and put in the column by
 * build(). Values reach the screen in different ways: the permission rows are made anew when one
 * of their properties changes, the pickers and the switch are bound through a Setting that pairs a
 * reader with a writer on the model, and the memory figures are read while their section is built.
 * Choices and requests go back to the model, while opening the folder and quitting bypass it.
 * Texts are looked up during a build, so a new language needs a new build.
 */
#include "velto/settings/general/general_pane.h"

#include "base/byte_count.h"
#include "base/own_memory.h"
#include "base/user_home.h"
#include "velto/config/config_file.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <array>

namespace velto {

namespace {

// The interface languages by their own names, the same in every language.
constexpr std::array<const char*, 8> languageNames{"简体中文", "繁體中文", "English", "日本語",
                                                   "한국어",   "Deutsch",  "Français", "Español"};

// What a permission row shows.
enum class PermissionShown { granted, grant, openSettings, notRunning, unavailable, noInput };

// Why the start at login failed, in `language`; the path and the system's own words as they are.
QString loginFailureText(const LoginItemFailure& failure, AppLanguage language) {
    using Kind = LoginItemFailure::Kind;
    const auto text = [language](const char* key) {
        return Localization::string(QString::fromLatin1(key), language);
    };
    // There is no default branch, so a compiler that checks enum switches can point out a kind
    // added without a text. A value outside the enum gets the empty string.
    switch (failure.kind) {
    case Kind::executablePathRefused:
        return text("gen.launch_login_path_refused").arg(failure.path);
    case Kind::logPathRefused:
        return text("gen.launch_login_log_path_refused").arg(failure.path);
    case Kind::folderNotCreated:
        // The path fills %1 and the system's words %2 in a single pass. With two chained arg()
        // calls, a path such as /a%2b would have its own %2 replaced by the detail.
        return text("gen.launch_login_no_folder").arg(failure.path, failure.detail);
    case Kind::unitNotWritten:
        return text("gen.launch_login_not_written").arg(failure.path, failure.detail);
    case Kind::noUserSession:
        return text("gen.launch_login_no_session").arg(failure.detail);
    case Kind::serviceNotStarted:
        return text("gen.launch_login_not_started").arg(failure.detail);
    }
    return {};
}

QLabel* valueText(const QString& text, QFont::Weight weight, const QColor& colour, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    styleText(label, 11.5, weight, colour, true);
    return label;
}

} // namespace

GeneralPane::GeneralPane(SettingsModel& model, std::function<void()> quit, QWidget* parent)
    : RebuiltPane(model, {}, parent)
    , quit_(std::move(quit)) {
    setObjectName(QStringLiteral("generalPane"));
    // Comes last, when quit_ is set and build() resolves to this class, which it would not do from
    // the base constructor.
    rebuild();
}

void GeneralPane::build(QVBoxLayout* column) {
    column->addWidget(permissions());
    column->addWidget(startup());
    column->addWidget(overlayLook());
    column->addWidget(monitor());
}

// Only the rows sit in a RebuiltPart, so a changed permission replaces them and leaves the
// section's title and the other sections as they are.
QWidget* GeneralPane::permissions() {
    auto* section = new SettingSection(text("gen.sec_perms"), content_);
    // The rows show the permissions as last read.
    section->add(new RebuiltPart(model_,
                                 {SettingsProperty::accessibilityGranted, SettingsProperty::microphoneStatus,
                                  SettingsProperty::ghosttyAutomation},
                                 [this](QVBoxLayout* column) { permissionRows(column); }));
    return section;
}

// Runs at each rebuild of the part. It maps the model's state of each permission to a
// PermissionShown, which the lambda below turns into a mark, a button or a grey text.
void GeneralPane::permissionRows(QVBoxLayout* column) {
    // Adds one row to the column. The action is used by the button states only and is dropped in
    // the others, which is why accessibility, shown as granted or unavailable, can pass an empty
    // one.
    const auto row = [&](const char* title, const char* description, PermissionShown shown, const char* name,
                         std::function<void()> action) {
        QWidget* control = nullptr;
        // Each enumerator must set control, since it is used after the switch without a check. A
        // new state needs a branch here.
        switch (shown) {
        case PermissionShown::granted: {
            control = new QWidget;
            auto* mark = new QHBoxLayout(control);
            mark->setContentsMargins(0, 0, 0, 0);
            mark->setSpacing(4);
            auto* icon = new QLabel(control);
            icon->setPixmap(QPixmap::fromImage(symbolImage(
                u"checkmark.circle.fill", SymbolStyle{.pointSize = 11.5, .color = Theme::accentGreen})));
            mark->addWidget(icon);
            auto* label = new QLabel(text("gen.granted"), control);
            styleText(label, 11.5, QFont::Normal, Theme::accentGreen);
            mark->addWidget(label);
            break;
        }
        case PermissionShown::grant:
        case PermissionShown::openSettings: {
            auto* button = new QPushButton(text(shown == PermissionShown::grant ? "gen.grant" : "gen.open_settings"));
            // The pane is the connection's context because the actions capture it: the connection
            // ends when the pane does. The action can be moved, as each call of the lambda owns
            // its copy.
            connect(button, &QPushButton::clicked, this, std::move(action));
            control = button;
            break;
        }
        case PermissionShown::notRunning:
        case PermissionShown::unavailable:
        case PermissionShown::noInput: {
            const char* key = shown == PermissionShown::notRunning ? "gen.not_running"
                              : shown == PermissionShown::noInput  ? "gen.no_input"
                                                                   : "gen.unavailable";
            auto* label = new QLabel(text(key));
            styleText(label, 11.5, QFont::Normal, Theme::textSecondary);
            control = label;
            break;
        }
        }
        // Set on the outermost widget of whichever kind was made, so a permission's control is
        // found by the same name in all its states.
        control->setObjectName(QString::fromLatin1(name));
        column->addWidget(new SettingRow(model_, text(title), text(description), control));
    };
    // Without privacy pages on this system, a permission that is not granted can only be reported.
    row("gen.accessibility", "gen.accessibility_desc",
        model_.accessibilityGranted() ? PermissionShown::granted : PermissionShown::unavailable, "accessibility", {});
    // The button is the starting value and stays for NotDetermined, the one state in which a
    // request is still open. Denied and Restricted share a text without a button.
    PermissionShown microphone = PermissionShown::grant;
    switch (model_.microphoneStatus()) {
    case Microphone::Access::Granted:
        microphone = PermissionShown::granted;
        break;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        microphone = PermissionShown::noInput;
        break;
    case Microphone::Access::NotDetermined:
        break;
    }
    row("gen.microphone", "gen.microphone_desc", microphone, "microphone", [this] { model_.requestMicrophone(); });
    // Only a system that can ask for the permission gets a button: without a reading, nothing can be asked.
    PermissionShown ghostty = PermissionShown::unavailable;
    // The condition tests whether there is a reading, not what it says. Without one the switch is
    // skipped and the row stays at unavailable.
    if (const std::optional<GhosttyScripting::Automation>& automation = model_.ghosttyAutomation()) {
        switch (*automation) {
        case GhosttyScripting::Automation::granted:
            ghostty = PermissionShown::granted;
            break;
        // A refusal looks the same as a missing reading: a text and no button.
        case GhosttyScripting::Automation::denied:
            ghostty = PermissionShown::unavailable;
            break;
        case GhosttyScripting::Automation::notRunning:
            ghostty = PermissionShown::notRunning;
            break;
        // The one state that gives this row a button, so the request below can start from here
        // only.
        case GhosttyScripting::Automation::notAsked:
            ghostty = PermissionShown::grant;
            break;
        }
    }
    row("gen.ghostty_auto", "gen.ghostty_auto_desc", ghostty, "ghosttyAutomation",
        [this] { model_.requestGhosttyAutomation(); });
}

QWidget* GeneralPane::startup() {
    auto* section = new SettingSection(text("gen.sec_startup"), content_);

    std::vector<Choice<AppLanguage>> languages;
    // Names and values are paired by position: languageNames[2], "English", labels
    // appLanguageCases[2]. Both lists must keep the same order, and the cases must have at least
    // as many entries as the names; a name moved alone would select a different language from the
    // one it shows.
    for (std::size_t index = 0; index < languageNames.size(); ++index)
        languages.push_back({appLanguageCases[index].value, QString::fromUtf8(languageNames[index])});
    // The property says when the picker has to read again, the first function reads the model and
    // the second writes the user's choice to it.
    const Setting<AppLanguage> language(
        SettingsProperty::language, [](const SettingsModel& model) { return model.language(); },
        [](SettingsModel& model, const AppLanguage& chosen) { model.setLanguage(chosen); });
    section->add(new SettingRow(model_, text("gen.app_lang"), text("gen.app_lang_desc"),
                                bindPicker<AppLanguage>(model_, "language", languages, 160, language)));

    // What the switch shows is whether the start at login is enabled, read again after each click; why it
    // could not be enabled shows below it.
    const Setting<bool> login(
        SettingsProperty::launchAtLogin, [](const SettingsModel& model) { return model.launchAtLogin(); },
        [](SettingsModel& model, const bool& on) { model.setLaunchAtLogin(on); });
    section->add(new SettingRow(model_, text("gen.launch_login"), text("gen.launch_login_desc"),
                                bindSwitch(model_, "launchAtLogin", login)));
    auto* loginError = new QLabel;
    loginError->setObjectName(QStringLiteral("launchAtLoginError"));
    loginError->setWordWrap(true);
    styleText(loginError, 11, QFont::Normal, Theme::orange);
    // In its place before it is shown: a label shown without a parent is a window of its own for a moment.
    section->add(loginError);
    // The label, not the pane, is passed as the follower: each build makes a new label, and the
    // callback writes to the one it captured.
    follow(model_, loginError, {SettingsProperty::launchAtLoginError}, [this, loginError] {
        const std::optional<LoginItemFailure>& reason = model_.launchAtLoginError();
        // The text is made in the language of the moment. After a language change the pane is
        // built again, and the new label gets its text from the same stored reason.
        loginError->setText(reason ? loginFailureText(*reason, model_.language()) : QString());
        // Hidden when there is no failure, so that an empty line takes no room under the switch.
        loginError->setVisible(reason.has_value());
    });

    const QString path = configFilePath();
    auto* buttons = new QWidget;
    auto* pair = new QHBoxLayout(buttons);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    auto* reveal = new QPushButton(text("gen.reveal"), buttons);
    reveal->setObjectName(QStringLiteral("openFolder"));
    // The path is captured by value because the click comes long after this method has returned.
    // The folder is opened and not the file: for /a/b/c, absolutePath() gives /a/b.
    // fromLocalFile() keeps a # in a folder's name as part of the path, where parsing it as a URL
    // would start a fragment.
    connect(reveal, &QPushButton::clicked, this, [path] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    });
    pair->addWidget(reveal);
    auto* quit = new QPushButton(text("gen.quit"), buttons);
    quit->setObjectName(QStringLiteral("quit"));
    connect(quit, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a handler the button does nothing.
        if (quit_)
            quit_();
    });
    pair->addWidget(quit);
    // Only the text shown is shortened; the button above keeps the full path.
    section->add(new SettingRow(model_, text("gen.config_path"), abbreviateHome(path, QDir::homePath()), buttons));
    return section;
}

QWidget* GeneralPane::overlayLook() {
    auto* section = new SettingSection(text("theme.title"), content_);
    // The translation key is "theme." and the style's raw name, so each entry of
    // veltoThemeStyleCases needs a text under that key. The raw names title and desc are not free
    // for a style, as this section uses those keys for its own texts.
    std::vector<Choice<VeltoThemeStyle>> styles;
    // Each look by its name, with a few words on it in the window's language.
    for (const EnumCase<VeltoThemeStyle>& style : veltoThemeStyleCases)
        styles.push_back({style.value, Localization::string(QStringLiteral("theme.") + rawName(style.value),
                                                            model_.language())});
    // Every choice applies the look to the open panels, also the one already stored.
    const Setting<VeltoThemeStyle> look(
        SettingsProperty::config, [](const SettingsModel& model) { return model.config().theme; },
        [](SettingsModel& model, const VeltoThemeStyle& style) { model.updateTheme(style); });
    // The look is stored in the configuration, so the picker follows the config property as a
    // whole and its reader takes just the theme from it.
    section->add(new SettingRow(model_, text("theme.title"), text("theme.desc"),
                                bindPicker<VeltoThemeStyle>(model_, "overlayLook", styles, 170, look)));
    return section;
}

QWidget* GeneralPane::monitor() {
    auto* section = new SettingSection(text("gen.sec_monitor"), content_);
    // The baseline may be absent, so it is tested before it is dereferenced. A measured value gets
    // a ~ in front, and a missing one shows as a dash and not as zero.
    section->add(
        new SettingRow(model_, text("gen.baseline_mem"), text("gen.baseline_mem_desc"),
                       valueText(SettingsView::baselineMemory()
                                     ? QLatin1Char('~') + formatByteCount(*SettingsView::baselineMemory(),
                                                                          ByteCountStyle::memory, language())
                                     : QStringLiteral("—"),
                                 QFont::Normal, Theme::textSecondary, "baselineMemory")));
    // Read at the moment of the build and formatted in the same style and language as the
    // baseline, so that the two figures can be compared.
    section->add(
        new SettingRow(model_, text("gen.resident_mem"), text("gen.resident_mem_desc"),
                       valueText(formatByteCount(residentMemoryBytes(), ByteCountStyle::memory, language()),
                                 QFont::DemiBold, Theme::accentBlue, "residentMemory")));
    section->add(new SettingRow(model_, text("gen.cpu"), text("gen.cpu_desc"),
                                valueText(QStringLiteral("0.0%"), QFont::DemiBold, Theme::accentGreen, "cpu")));
    return section;
}

// The pane is not made here but when the page's function is called with a model. That function
// keeps its own copy of quit and hands a further copy to each pane, so it can be called more than
// once. Its return type is written out because the lambda would otherwise return a GeneralPane
// pointer.
SettingsPage generalSettingsPage(std::function<void()> quit) {
    return settingsPage(QStringLiteral("general"),
                        [quit](SettingsModel& model) -> QWidget* { return new GeneralPane(model, quit); });
}

} // namespace velto

#include "moc_general_pane.cpp"
