/*
 * Reduces the integration switches to one answer on program detection.
 */
#include "velto/config/integrations_config.h"

namespace velto {

bool Integrations::detectsPrograms() const {
    return ghostty.enabled || zellij.enabled || tmux.enabled;
}

} // namespace velto
