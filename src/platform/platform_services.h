#pragma once

#include "platform/accessibility_trust.h"
#include "platform/audio_devices.h"
#include "platform/beeper.h"
#include "platform/browser_extension_messenger.h"
#include "platform/focused_application.h"
#include "platform/global_hot_keys.h"
#include "platform/input_sources.h"
#include "platform/key_event_tap.h"
#include "platform/key_synthesizer.h"
#include "platform/keyboard_layout.h"
#include "platform/microphone.h"
#include "platform/pasteboard.h"
#include "platform/process_image.h"
#include "platform/quick_look_extension.h"
#include "platform/safari_extension.h"
#include "platform/system_keychain.h"
#include "platform/system_settings.h"
#include "platform/window_service.h"

#include <memory>

namespace velto {

// The operating-system services, created once at start-up (the real backends) or by a test (fakes), and
// handed from here to the features that use them. Features take the single service they need by reference.
struct PlatformServices {
    std::unique_ptr<InputSources> inputSources;
    std::unique_ptr<AccessibilityTrust> accessibilityTrust;
    std::unique_ptr<Microphone> microphone;
    std::unique_ptr<AudioDevices> audioDevices;
    std::unique_ptr<SystemSettings> systemSettings;
    std::unique_ptr<SystemKeychain> systemKeychain;
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<KeySynthesizer> keySynthesizer;
    std::unique_ptr<FocusedApplication> focusedApplication;
    std::unique_ptr<QuickLookExtension> quickLookExtension;
    std::unique_ptr<SafariExtension> safariExtension;
    std::unique_ptr<BrowserExtensionMessenger> browserExtensionMessenger;
    std::unique_ptr<KeyEventTaps> keyEventTaps;
    std::unique_ptr<KeyboardLayout> keyboardLayout;
    std::unique_ptr<WindowService> windows;
    std::unique_ptr<GlobalHotKeys> globalHotKeys;
    std::unique_ptr<ProcessImage> processImage;
    std::unique_ptr<Beeper> beeper;
};

} // namespace velto
