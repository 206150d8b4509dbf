#include "velto/app/clipboard_wiring.h"

#include "platform/agent_services.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config.h"

namespace velto {

ClipboardWiring::ClipboardWiring(const ClipboardConfig& config, AgentServices& services)
    : clipboard_(*services.platform.pasteboard, *services.platform.keySynthesizer,
                 *services.platform.focusedApplication)
    , controller_(config, ClipboardServices{.clipboard = clipboard_,
                                            .focus = *services.platform.focusedApplication,
                                            .scheduler = *services.scheduler,
                                            .defaults = *services.defaults,
                                            .print = services.print,
                                            .directory = HistoryStore::defaultDirectory()}) {
}

void ClipboardWiring::configChanged(const Config& config) {
    if (config.clipboard != controller_.config())
        controller_.update(config.clipboard);
}

} // namespace velto
