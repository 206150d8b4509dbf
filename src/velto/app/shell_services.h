#pragma once

#include "platform/agent_services.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/hot_keys.h"
#include "velto/theme/theme_manager.h"

namespace velto {

// The services that the agent's shell adds to the agent's services and shares with the controllers it
// creates, built once beside them: the input-source cache, the pasteboard coordination that every writer of
// the pasteboard shares, the overlay look of the floating panels and the registry of the global hot keys.
// Main thread only.
struct ShellServices {
    explicit ShellServices(AgentServices& services)
        : agent(services)
        , inputs(*services.platform.inputSources)
        , clipboard(*services.platform.pasteboard, *services.platform.keySynthesizer,
                    *services.platform.focusedApplication)
        , hotKeys(*services.platform.globalHotKeys, *services.mainQueue) {}
    ShellServices(const ShellServices&) = delete;
    ShellServices& operator=(const ShellServices&) = delete;

    AgentServices& agent;
    InputManager inputs;
    Clipboard clipboard;
    ThemeManager theme;
    HotKeys hotKeys;
};

} // namespace velto
