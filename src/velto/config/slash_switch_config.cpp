/*
 * Decides whether slash switching applies through gates in turn: switched on, a targeted
 * application, then a listed program.
 */
#include "velto/config/slash_switch_config.h"

#include "base/text_compare.h"

namespace velto {

bool SlashSwitchConfig::matches(const QString& bundleId, bool terminal,
                                const std::optional<QString>& command) const {
    if (!enabled)
        return false;
    const bool targetApp = containsText(apps, bundleId) || (allTerminals && terminal);
    if (!targetApp)
        return false;
    if (agentCommands.empty())
        return true;
    // Once programs are listed, an unknown or empty command is no match.
    return command && !command->isEmpty() && containsText(agentCommands, *command);
}

} // namespace velto
