/*
 * Holds the current picture-in-picture section and passes changes on to the browser extension as
 * one complete message.
 */
#include "velto/safari_pip/safari_pip_controller.h"

#include "platform/browser_extension_messenger.h"

namespace velto {

SafariPiPController::SafariPiPController(SafariPiPConfig config, BrowserExtensionMessenger& messenger)
    : config_(std::move(config))
    , messenger_(messenger) {
}

void SafariPiPController::updateConfig(const SafariPiPConfig& config) {
    // Compared before the assignment, since afterwards the two would always be equal.
    const bool changed = !(config == config_);
    config_ = config;
    if (changed)
        syncConfig();
}

void SafariPiPController::syncConfig() {
    // A change made while the feature is off is only stored; switching it on is itself a change
    // and sends the whole section.
    if (!config_.enabled)
        return;
    // Whether any browser took it is not known here; the next change sends every field again.
    messenger_.dispatchMessage(QStringLiteral("updateConfig"), Json{{"config", messageConfig(config_)}});
}

Json SafariPiPController::messageConfig(const SafariPiPConfig& config) {
    // Started as an array so that a section without sites sends an empty list and not null.
    Json sites = Json::array();
    for (const QString& site : config.sites)
        sites.push_back(site.toStdString());
    return Json{
        {"enabled", true},
        {"tabSwitch", config.tabSwitch},
        {"windowSwitch", config.windowSwitch},
        {"scrollSwitch", config.scrollSwitch},
        {"listMode", config.listMode.toStdString()},
        {"sites", sites},
    };
}

} // namespace velto
