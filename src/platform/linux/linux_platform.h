#pragma once

#include "platform/platform_services.h"

namespace velto {

// The real services of a Linux desktop: X11 (through $DISPLAY) where it has a counterpart, and services
// that report themselves unavailable where it has none. Call on the main thread after the Qt application
// object exists.
PlatformServices createLinuxPlatformServices();

// The input sources alone, on a connection of their own, for a command-line command: they need no Qt
// application object until somebody subscribes to their change notice.
std::unique_ptr<InputSources> createLinuxInputSources();

} // namespace velto
