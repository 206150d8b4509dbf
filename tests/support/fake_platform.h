/*
 * Builds a complete set of platform services from fakes and keeps a typed reference to each one.
 * The code under test works through the interfaces in `services`, while the test reaches the same
 * objects through the references, so a state set on one side is seen at once on the other. No fake
 * is held twice: `services` owns them, and the references are valid as long as it keeps the
 * objects it was built with.
 */
#pragma once

#include "platform/platform_services.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_audio_devices.h"
#include "support/fake_beeper.h"
#include "support/fake_browser_extension_messenger.h"
#include "support/fake_focused_application.h"
#include "support/fake_global_hot_keys.h"
#include "support/fake_input_sources.h"
#include "support/fake_key_event_tap.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_keyboard_layout.h"
#include "support/fake_microphone.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_image.h"
#include "support/fake_quick_look_extension.h"
#include "support/fake_safari_extension.h"
#include "support/fake_system_keychain.h"
#include "support/fake_system_settings.h"
#include "support/fake_window_service.h"

namespace velto::test {

// Platform services made of fakes: `services` is handed to the code under test, and the references let the
// test set the fakes' state and read their effects.
struct FakePlatform {
    // Must stay the first member: members are initialised in the order of declaration, and the
    // references below dereference these pointers. Putting another object in one of the pointers
    // later would leave its reference dangling.
    PlatformServices services{
        .inputSources = std::make_unique<FakeInputSources>(),
        .accessibilityTrust = std::make_unique<FakeAccessibilityTrust>(),
        .microphone = std::make_unique<FakeMicrophone>(),
        .audioDevices = std::make_unique<FakeAudioDevices>(),
        .systemSettings = std::make_unique<FakeSystemSettings>(),
        .systemKeychain = std::make_unique<FakeSystemKeychain>(),
        .pasteboard = std::make_unique<FakePasteboard>(),
        .keySynthesizer = std::make_unique<FakeKeySynthesizer>(),
        .focusedApplication = std::make_unique<FakeFocusedApplication>(),
        .quickLookExtension = std::make_unique<FakeQuickLookExtension>(),
        .safariExtension = std::make_unique<FakeSafariExtension>(),
        .browserExtensionMessenger = std::make_unique<FakeBrowserExtensionMessenger>(),
        .keyEventTaps = std::make_unique<FakeKeyEventTaps>(),
        .keyboardLayout = std::make_unique<FakeKeyboardLayout>(),
        .windows = std::make_unique<FakeWindowService>(),
        .globalHotKeys = std::make_unique<FakeGlobalHotKeys>(),
        .processImage = std::make_unique<FakeProcessImage>(),
        .beeper = std::make_unique<FakeBeeper>(),
    };
    // The static_cast is not checked at run time. It holds because the initialiser above creates
    // exactly this type, so a fake exchanged there has to be exchanged here too.
    FakeInputSources& inputSources = static_cast<FakeInputSources&>(*services.inputSources);
    FakeAccessibilityTrust& accessibilityTrust =
        static_cast<FakeAccessibilityTrust&>(*services.accessibilityTrust);
    // Access starts as not determined, and requests stay unanswered until the test calls
    // answerAll().
    FakeMicrophone& microphone = static_cast<FakeMicrophone&>(*services.microphone);
    FakeAudioDevices& audioDevices = static_cast<FakeAudioDevices&>(*services.audioDevices);
    FakeSystemSettings& systemSettings = static_cast<FakeSystemSettings&>(*services.systemSettings);
    FakeSystemKeychain& systemKeychain = static_cast<FakeSystemKeychain&>(*services.systemKeychain);
    FakePasteboard& pasteboard = static_cast<FakePasteboard&>(*services.pasteboard);
    FakeKeySynthesizer& keySynthesizer = static_cast<FakeKeySynthesizer&>(*services.keySynthesizer);
    FakeFocusedApplication& focusedApplication =
        static_cast<FakeFocusedApplication&>(*services.focusedApplication);
    FakeQuickLookExtension& quickLookExtension =
        static_cast<FakeQuickLookExtension&>(*services.quickLookExtension);
    FakeSafariExtension& safariExtension = static_cast<FakeSafariExtension&>(*services.safariExtension);
    FakeBrowserExtensionMessenger& browserExtensionMessenger =
        static_cast<FakeBrowserExtensionMessenger&>(*services.browserExtensionMessenger);
    // This is the maker of taps, not a tap: the test reaches a tap through the channel in
    // `latest`, which is null at first.
    FakeKeyEventTaps& keyEventTaps = static_cast<FakeKeyEventTaps&>(*services.keyEventTaps);
    // Starts without characters, so keyCharacters() returns nothing for a key until the test fills
    // the map.
    FakeKeyboardLayout& keyboardLayout = static_cast<FakeKeyboardLayout&>(*services.keyboardLayout);
    FakeWindowService& windows = static_cast<FakeWindowService&>(*services.windows);
    FakeGlobalHotKeys& globalHotKeys = static_cast<FakeGlobalHotKeys&>(*services.globalHotKeys);
    // A replacement returns to the caller here, with `error`, which is 0 unless the test sets it.
    FakeProcessImage& processImage = static_cast<FakeProcessImage&>(*services.processImage);
    FakeBeeper& beeper = static_cast<FakeBeeper&>(*services.beeper);
};

} // namespace velto::test
