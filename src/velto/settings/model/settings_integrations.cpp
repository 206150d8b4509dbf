/*
 * Carries out the settings window's actions for integrations, text modes, service keys and the
 * clipboard history. Switches and lists are changed through edit, while keys go to the credential
 * store and never enter the configuration. Most actions end by reading the affected status again,
 * so that the window shows the outcome, even when a key could not be stored.
 */
#include "velto/settings/model/settings_model.h"

#include "platform/ghostty_scripting.h"
#include "velto/clipboard_history/clipboard_history.h"
#include "velto/config/credentials.h"
#include "velto/desktop/permissions.h"
#include "velto/multiplexers/usable_multiplexers.h"
#include "velto/settings/localization/localization.h"

#include <algorithm>

namespace velto {

void SettingsModel::setEnabled(MultiplexerKind kind, bool on) {
    edit([kind, on](Config& config) {
        // The reference points into the copy that edit passes in, so both kinds share one
        // assignment; any kind but zellij lands on tmux.
        MultiplexerIntegration& integration =
            kind == MultiplexerKind::zellij ? config.integrations.zellij : config.integrations.tmux;
        integration.enabled = on;
    });
    // Detection is read after the edit, once the new switch is in the working configuration and
    // the daemon has it.
    refreshDetection();
}

void SettingsModel::setShellHookEnabled(bool on) {
    edit([on](Config& config) { config.integrations.shellHook.enabled = on; });
}

void SettingsModel::setGhosttyEnabled(bool on) {
    edit([on](Config& config) { config.integrations.ghostty.enabled = on; });
    // Turning it on asks for the automation permission instead of just refreshing detection.
    if (on)
        requestGhosttyAutomation();
    else
        refreshDetection();
}

// No mode erases the entry, which also takes the app out of apps() when it has no other rule.
void SettingsModel::setTextMode(const QString& app, const std::optional<TextMode>& mode) {
    edit([&app, &mode](Config& config) {
        if (mode)
            config.textModes[app] = *mode;
        else
            config.textModes.erase(app);
    });
}

void SettingsModel::saveOpenRouterKey() {
    const QString key = openRouterKeyDraft_.trimmed();
    // A blank draft ends here, so it cannot replace a stored key.
    if (key.isEmpty())
        return;
    // A key that could not be stored stays in the field, to be saved again.
    if (services_.credentials.set(key, Keychain::openRouterAccount))
        setOpenRouterKeyDraft(QString());
    refreshPolish();
}

void SettingsModel::saveElevenLabsKey() {
    const QString key = elevenLabsKeyDraft_.trimmed();
    if (key.isEmpty())
        return;
    // A key that could not be stored stays in the field, to be saved again.
    if (services_.credentials.set(key, Keychain::elevenLabsAccount))
        setElevenLabsKeyDraft(QString());
    refreshVoice();
}

void SettingsModel::removeOpenRouterKey() {
    services_.credentials.remove(Keychain::openRouterAccount);
    refreshPolish();
}

void SettingsModel::removeElevenLabsKey() {
    services_.credentials.remove(Keychain::elevenLabsAccount);
    refreshVoice();
}

void SettingsModel::addIgnoredApp(const QString& bundleId) {
    edit([&bundleId](Config& config) {
        std::vector<QString>& ignored = config.clipboard.ignoredApps;
        // A duplicate leaves the copy equal to the configuration, and edit then saves nothing.
        if (std::find(ignored.begin(), ignored.end(), bundleId) == ignored.end())
            ignored.push_back(bundleId);
    });
    refreshClipboard();
}

void SettingsModel::removeIgnoredApp(const QString& bundleId) {
    edit([&bundleId](Config& config) { std::erase(config.clipboard.ignoredApps, bundleId); });
    refreshClipboard();
}

void SettingsModel::openFolder(const QString& folder) {
    if (services_.openFolder)
        services_.openFolder(folder);
}

void SettingsModel::clearClipboard(bool keepPinned) {
    const auto text = [this](const char* key) {
        return Localization::string(QString::fromLatin1(key), language_);
    };
    const AlertQuestion question{text(keepPinned ? "clip.clear_ask_unpinned" : "clip.clear_ask_all"),
                                 text(keepPinned ? "clip.clear_info_unpinned" : "clip.clear_info_all"),
                                 text("clip.clear_confirm"), text("common.cancel")};
    // Without a way to ask, nothing is cleared: the deletion needs an explicit yes.
    if (!services_.ask || !services_.ask(question))
        return;
    // The same keepPinned that chose the question's wording decides what is deleted, so the two
    // must stay in step.
    if (services_.clipboard)
        services_.clipboard->clear(keepPinned);
    refreshClipboard();
}

} // namespace velto
