#pragma once

#include "velto/config/slash_switch_config.h"
#include "velto/keys/slash_tracker.h"

#include <QString>

#include <optional>

namespace velto {

// Slash switching as the agent's shell drives it: told the active application and the program in its
// focused pane, handed each new section, and giving the key engine the handlers it asks on its own thread.
// Main thread only, apart from the handlers.
class SlashSwitching {
public:
    virtual ~SlashSwitching() = default;

    // The handlers bound to this controller, for the key engine.
    virtual SlashHandlers makeKeyEngineHandlers() = 0;
    // The frontmost application and the program in its focused pane, if known; forgets a pending restore.
    virtual void updateActiveContext(const QString& bundleId, const std::optional<QString>& command) = 0;
    virtual void updateConfig(const SlashSwitchConfig& config) = 0;
    // The agent leaves the keyboard (its end, a stop): the source that a command's slash switched away from
    // comes back now, as the command's Return would have brought it.
    virtual void giveBackSource() = 0;
};

} // namespace velto
