#pragma once

#include "velto/config/integrations_config.h"
#include "velto/multiplexers/multiplexer.h"

#include <vector>

namespace velto {

// The configured integration of a multiplexer kind.
const MultiplexerIntegration& integrationOf(const Integrations& integrations, MultiplexerKind kind);

// The enabled multiplexers whose executable is found (the configured path, else a search), Zellij before
// tmux. Searches the disk on every call: callers keep the result.
std::vector<Multiplexer> usableMultiplexers(const Integrations& integrations);

} // namespace velto
