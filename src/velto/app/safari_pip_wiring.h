#pragma once

#include "velto/safari_pip/safari_pip_controller.h"

namespace velto {

class BrowserExtensionMessenger;
struct Config;

// Browser picture-in-picture in the agent: the controller, created at launch with the running
// configuration's section and handed the section of every new configuration.
class SafariPiPWiring final {
public:
    SafariPiPWiring(const Config& config, BrowserExtensionMessenger& messenger);

    void configChanged(const Config& config);
    const SafariPiPController& controller() const { return controller_; }

private:
    SafariPiPController controller_;
};

} // namespace velto
