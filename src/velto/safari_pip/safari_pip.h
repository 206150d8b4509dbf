#pragma once

#include "velto/config/safari_pip_config.h"

namespace velto {

// Browser picture-in-picture as the agent's shell drives it: handed each new section, which it passes on to
// the browser extension. Main thread only.
class SafariPiP {
public:
    virtual ~SafariPiP() = default;

    virtual void updateConfig(const SafariPiPConfig& config) = 0;
};

} // namespace velto
