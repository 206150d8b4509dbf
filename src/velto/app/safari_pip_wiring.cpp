/*
 * Builds the controller from the configuration's `safariPiP` section and passes it that section
 * again whenever `configChanged` is called.
 */
#include "velto/app/safari_pip_wiring.h"

#include "velto/config/config.h"

namespace velto {

SafariPiPWiring::SafariPiPWiring(const Config& config, BrowserExtensionMessenger& messenger)
    : controller_(config.safariPiP, messenger) {
}

void SafariPiPWiring::configChanged(const Config& config) {
    controller_.updateConfig(config.safariPiP);
}

} // namespace velto
