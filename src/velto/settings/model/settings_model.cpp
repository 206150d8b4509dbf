#include "velto/settings/model/settings_model.h"

#include "base/enum_cases.h"
#include "markdown_kit/markdown_renderer.h"
#include "velto/keys/gesture_recognizer.h"
#include "velto/settings/localization/localization.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <future>
#include <set>
#include <system_error>

namespace velto {
namespace {

const QString tabKey = QStringLiteral("settingsTab");
const QString languageKey = QStringLiteral("settingsLang");

} // namespace

QString shortcutDisplayLabel(const Shortcut& shortcut) {
    // The stored label leads with the modifiers' symbols, in any order; the PC names come in the recorder's
    // order. The names of Hyper and Meh are kept as one word, and a label without symbols stays as it is.
    static constexpr std::pair<char16_t, const char*> modifiers[] = {
        {u'\u2303', "Ctrl"}, {u'\u2325', "Alt"}, {u'\u21e7', "Shift"}, {u'\u2318', "Super"}};
    static constexpr std::pair<char16_t, const char*> keys[] = {
        {u'\u21a9', "Enter"},  {u'\u21e5', "Tab"},     {u'\u232b', "Backspace"},
        {u'\u2326', "Delete"}, {u'\u238b', "Esc"},     {u'\u2196', "Home"},
        {u'\u2198', "End"},    {u'\u21de', "Page Up"}, {u'\u21df', "Page Down"}};
    const QString& label = shortcut.label;
    qsizetype end = 0;
    std::set<char16_t> held;
    while (end < label.size() &&
           std::any_of(std::begin(modifiers), std::end(modifiers),
                       [&](const auto& modifier) { return label[end] == QChar(modifier.first); }))
        held.insert(label[end++].unicode());
    QString key = label.mid(end);
    for (const auto& [symbol, name] : keys) {
        if (key == QChar(symbol))
            key = QString::fromLatin1(name);
    }
    if (held.size() == 4)
        return QStringLiteral("Hyper ") + key;
    if (held.size() == 3 && !held.contains(u'\u2318'))
        return QStringLiteral("Meh ") + key;
    QStringList parts;
    for (const auto& [symbol, name] : modifiers) {
        if (held.contains(symbol))
            parts << QString::fromLatin1(name);
    }
    if (!key.isEmpty())
        parts << key;
    return parts.join(u'+');
}

QString keyNameIn(ModifierKey key, AppLanguage language) {
    return Localization::string(key == ModifierKey::rightCommand ? QStringLiteral("keys.remap_cmd")
                                                                 : QStringLiteral("keys.remap_opt"),
                                language);
}

QString triggerLabel(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut) {
    if (!shortcut)
        return QString::fromStdString(gestureLabel(KeyGesture{gesture, key}));
    return shortcutDisplayLabel(*shortcut);
}

SettingsModel::SettingsModel(SettingsServices services)
    : services_(std::move(services))
    , config_(services_.daemon.config())
    , configSaver_(services_.configPath, config_)
    , tab_(services_.defaults.value(tabKey, QStringLiteral("polish")).toString())
    , language_(enumFromRawName<AppLanguage>(QStringView(services_.defaults.value(languageKey).toString()))
                    .value_or(AppLanguage::zh)) {
    if (services_.applications)
        applications_.emplace(*services_.applications);
}

SettingsModel::~SettingsModel() {
    // What ends with the model is told to nobody: the views may be gone already.
    blockSignals(true);
    // A recording never outlives the window: the hot keys come back.
    stopRecordingShortcut();
    // Nor does the audition: the microphone closes, the sound stops and its file goes.
    audition_.cancelRecording();
    audition_.stopPlayback();
}

void SettingsModel::setConfig(const Config& config) {
    if (config == config_)
        return;
    takeConfig(config);
    configSaver_.rebase(config_);
    // The draft follows the new terms, so that the next keystroke cannot write the old list back.
    if (parseKeyterms(keytermsDraft_) != config_.voice.keyterms)
        assign(keytermsDraft_,
               QStringList(config_.voice.keyterms.begin(), config_.voice.keyterms.end()).join(u'\n'),
               SettingsProperty::keytermsDraft);
}

void SettingsModel::reload() {
    setConfig(services_.daemon.config());
    status_.readSources(Localization::locale(language_));
    status_.readLaunchAtLogin();
    refreshDetection();
    refreshPermissions();
    refreshKeys();
    refreshVoice();
    refreshPolish();
    refreshClipboard();
    refreshMarkdown();
    refreshJSON();
    refreshSafariExtension();
    refreshTmux();
    loadModels();
}

void SettingsModel::refreshVoice() {
    status_.readElevenLabsKey();
    if (parseKeyterms(keytermsDraft_) != config_.voice.keyterms)
        setKeytermsDraft(
            QStringList(config_.voice.keyterms.begin(), config_.voice.keyterms.end()).join(u'\n'));
}

void SettingsModel::updateTheme(VeltoThemeStyle style) {
    edit([style](Config& config) { config.theme = style; });
    // The theme the configuration holds now: an observer of the edit may have chosen another one meanwhile.
    if (services_.applyTheme)
        services_.applyTheme(config_.theme);
}

void SettingsModel::takeConfig(const Config& config) {
    config_ = config;
    emit changed(SettingsProperty::config);
}

void SettingsModel::edit(const std::function<void(Config& config)>& change) {
    Config edited = config_;
    change(edited);
    if (edited == config_)
        return;
    const MarkdownConfig markdownBefore = config_.markdown;
    const JSONConfig jsonBefore = config_.json;
    config_ = std::move(edited);
    // A failed save still applies the edit; the reason stays on show until a save succeeds, since the file
    // (and the agent after its restart) would otherwise go back to the old value unseen. A save that
    // succeeded brings what another program changed in the file meanwhile, and says which of their changes
    // the window's replaced.
    auto saved = saveConfig(alongsideSave(markdownBefore));
    std::optional<ConfigSaveError> saveError;
    if (auto* written = std::get_if<ConfigSaved>(&saved)) {
        config_ = std::move(written->config);
        if (!written->replaced.isEmpty()) {
            const QString keys = written->replaced.join(QStringLiteral(", "));
            saveError = ConfigSaveError{
                ConfigSaveError::Kind::otherEditReplaced, services_.configPath, 0, keys,
                QStringLiteral("another program had changed %1 as well; the window's values replaced theirs")
                    .arg(keys)};
        }
    } else {
        saveError = std::get<ConfigSaveError>(std::move(saved));
        if (services_.printError)
            services_.printError(QStringLiteral("Could not save the config file %1: %2")
                                     .arg(services_.configPath, saveError->message));
    }
    services_.daemon.update(config_);
    assign(configSaveError_, std::move(saveError), SettingsProperty::configSaveError);
    emit changed(SettingsProperty::config);
    previewsFollow(markdownBefore, jsonBefore);
}

std::variant<ConfigSaved, ConfigSaveError> SettingsModel::saveConfig(const std::function<void()>& alongside) {
    if (!alongside)
        return configSaver_.save(config_);
    // The save reads the configuration, which stays as it is until the save is done; `alongside` only reads
    // it too. The future waits for the save when it goes, also when `alongside` throws.
    std::future<std::variant<ConfigSaved, ConfigSaveError>> saved;
    try {
        saved = std::async(std::launch::async, [this] { return configSaver_.save(config_); });
    } catch (const std::system_error&) {
        // No thread to be had: the save comes first, as it always may.
        auto outcome = configSaver_.save(config_);
        alongside();
        return outcome;
    }
    alongside();
    return saved.get();
}

void SettingsModel::setTab(const QString& tab) {
    // A recording left running on a tab no longer shown would swallow the typing with the hot keys paused.
    if (tab != tab_)
        stopRecordingShortcut();
    assign(tab_, tab, SettingsProperty::tab);
    services_.defaults.setValue(tabKey, tab);
}

void SettingsModel::setLanguage(AppLanguage language) {
    // Stored before the notice: views rebuilt on it read the stored language (the hook status rows do).
    services_.defaults.setValue(languageKey, rawName(language));
    // The layouts' names follow the language; sources not read yet are read with the next reload.
    if (language != language_ && !status_.sources().isEmpty())
        status_.readSources(Localization::locale(language));
    assign(language_, language, SettingsProperty::language);
    if (services_.rebuildMenu)
        services_.rebuildMenu(language);
}

void SettingsModel::setActiveHelpText(const std::optional<QString>& text) {
    assign(activeHelpText_, text, SettingsProperty::activeHelpText);
}

QString SettingsModel::appVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.10.0") : version;
}

void SettingsModel::setKeytermsDraft(const QString& draft) {
    assign(keytermsDraft_, draft, SettingsProperty::keytermsDraft);
    edit([terms = parseKeyterms(draft)](Config& config) { config.voice.keyterms = terms; });
}

void SettingsModel::setElevenLabsKeyDraft(const QString& draft) {
    assign(elevenLabsKeyDraft_, draft, SettingsProperty::elevenLabsKeyDraft);
}

void SettingsModel::setOpenRouterKeyDraft(const QString& draft) {
    assign(openRouterKeyDraft_, draft, SettingsProperty::openRouterKeyDraft);
}

} // namespace velto

#include "moc_settings_model.cpp"
