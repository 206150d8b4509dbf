#include "velto/app/clipboard_wiring.h"

#include "velto/clipboard_history/history_store.h"
#include "velto/config/config.h"

namespace velto {

ClipboardWiring::ClipboardWiring(const ClipboardConfig& config, const Services& services)
    : clipboard_(services.pasteboard, services.keys, services.focus)
    , controller_(config, ClipboardServices{.clipboard = clipboard_,
                                            .focus = services.focus,
                                            .scheduler = services.scheduler,
                                            .defaults = services.defaults,
                                            .print = services.print,
                                            .directory = HistoryStore::defaultDirectory()}) {
}

void ClipboardWiring::configChanged(const Config& config) {
    if (config.clipboard != controller_.config())
        controller_.update(config.clipboard);
}

} // namespace velto
