#pragma once

#include "velto/config/tmux_pip_config.h"

namespace velto {

// tmux picture-in-picture as the agent's shell drives it: handed each new section and moved by its three
// hot keys. Main thread only.
class TmuxPiP {
public:
    virtual ~TmuxPiP() = default;

    virtual void updateConfig(const TmuxPiPConfig& config) = 0;
    // Hides a visible panel, shows it otherwise.
    virtual void toggle() = 0;
    virtual void nextWindow() = 0;
    virtual void previousWindow() = 0;
};

} // namespace velto
