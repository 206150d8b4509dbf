#pragma once

#include "platform/platform_services.h"

namespace velto {

// The real services of a Linux desktop: X11 (through $DISPLAY) where it has a counterpart, and services
// that report themselves unavailable where it has none. Call on the main thread after the Qt application
// object exists.
PlatformServices createLinuxPlatformServices();

// Only the input sources, for commands that run without an application object (the pasteboard needs one).
std::unique_ptr<InputSources> createLinuxInputSources();

} // namespace velto
