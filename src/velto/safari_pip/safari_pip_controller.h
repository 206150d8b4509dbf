#pragma once

#include "base/json_fields.h"
#include "velto/config/safari_pip_config.h"
#include "velto/safari_pip/safari_pip.h"

namespace velto {

class BrowserExtensionMessenger;

// Keeps the browser extension's picture-in-picture settings current: while the feature is enabled, every
// change of the section is sent to the extension as "updateConfig" with all six settings. Nothing is sent at
// launch, when the feature is switched off, or for a section that did not change. Main thread only.
class SafariPiPController final : public SafariPiP {
public:
    // Stores the section; sends nothing.
    SafariPiPController(SafariPiPConfig config, BrowserExtensionMessenger& messenger);
    SafariPiPController(const SafariPiPController&) = delete;
    SafariPiPController& operator=(const SafariPiPController&) = delete;

    // Stores the section and, when any of its fields changed, calls syncConfig().
    void updateConfig(const SafariPiPConfig& config) override;
    // Sends the stored section while it is enabled.
    void syncConfig();

    const SafariPiPConfig& config() const { return config_; }

    // The message's "config" value for a section: "enabled" true (the message only goes out while it is),
    // the three switches, "listMode" as stored and "sites" in order.
    static Json messageConfig(const SafariPiPConfig& config);

private:
    SafariPiPConfig config_;
    BrowserExtensionMessenger& messenger_;
};

} // namespace velto
