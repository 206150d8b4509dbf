/*
 * Pairs each enabled multiplexer kind with the executable located for it, keeping the order of
 * allMultiplexerKinds.
 */
#include "velto/multiplexers/usable_multiplexers.h"

namespace velto {

const MultiplexerIntegration& integrationOf(const Integrations& integrations, MultiplexerKind kind) {
    // Every kind other than zellij gets the tmux settings, so a further kind would need its own
    // branch here.
    return kind == MultiplexerKind::zellij ? integrations.zellij : integrations.tmux;
}

std::vector<Multiplexer> usableMultiplexers(const Integrations& integrations) {
    std::vector<Multiplexer> usable;
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        const MultiplexerIntegration& integration = integrationOf(integrations, kind);
        if (!integration.enabled)
            continue;
        if (std::optional<QString> binary = locateBinary(kind, integration.binary))
            usable.push_back({kind, *binary});
    }
    return usable;
}

} // namespace velto
