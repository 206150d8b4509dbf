#pragma once

#include "platform/platform_services.h"

namespace velto {

class KeyTapPulse;

// The real services of a Linux desktop: X11 (through $DISPLAY) where it has a counterpart, and services
// that report themselves unavailable where it has none. Call on the main thread after the Qt application
// object exists. The key event taps publish their progress to `keyTapPulse`, where one is given.
PlatformServices createLinuxPlatformServices(std::shared_ptr<KeyTapPulse> keyTapPulse = nullptr);

// What a foreground command reads of the desktop, on one X connection and without a GUI application object
// (which the pasteboard would need); the input sources are those of the framework that runs at the call,
// else the XKB groups. Without an X display neither reader reports anything.
struct DesktopReaders {
    bool hasDisplay = false;
    std::unique_ptr<InputSources> inputSources;
    std::unique_ptr<FocusedApplication> focusedApplication;
};
DesktopReaders createLinuxDesktopReaders();

} // namespace velto
