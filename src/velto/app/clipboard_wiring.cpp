/*
 * Builds the clipboard history controller from the agent's services and passes later
 * configurations on to it. The theme and the pasteboard object are members declared before the
 * controller, so they exist when it is built and outlive it.
 */
#include "velto/app/clipboard_wiring.h"

#include "platform/agent_services.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config.h"

namespace velto {

ClipboardWiring::ClipboardWiring(const Config& config, AgentServices& services)
    : clipboard_(*services.platform.pasteboard, *services.platform.keySynthesizer,
                 *services.platform.focusedApplication)
    , controller_(config.clipboard, ClipboardServices{.clipboard = clipboard_,
                                                      .focus = *services.platform.focusedApplication,
                                                      .scheduler = *services.scheduler,
                                                      .defaults = *services.defaults,
                                                      .print = services.print,
                                                      .directory = HistoryStore::defaultDirectory(),
                                                      .theme = theme_,
                                                      .trust = *services.platform.accessibilityTrust}) {
    // The controller's constructor has already run by now, with a default-constructed theme.
    theme_.update(config.theme);
}

void ClipboardWiring::configChanged(const Config& config) {
    theme_.update(config.theme);
    // A change to the theme alone stops at the line above; the controller is updated only when its
    // own section differs.
    if (config.clipboard != controller_.config())
        controller_.update(config.clipboard);
}

} // namespace velto
