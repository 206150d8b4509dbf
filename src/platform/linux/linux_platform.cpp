/*
 * Assembles the Linux services in two sets: the full one for a running application and a small one
 * that only reads the desktop. Each function opens one X11Display of its own and shares it among
 * the objects it builds, so the two sets never share a connection. In the full set a key ledger is
 * shared as well, between the synthesizer and the event taps. A missing display stops neither
 * function: the objects are built all the same.
 */
#include "platform/linux/linux_platform.h"

#include "platform/linux/audio_library_devices.h"
#include "platform/linux/extensions/datagram_browser_messenger.h"
#include "platform/linux/extensions/desktop_entry_previewers.h"
#include "platform/linux/extensions/native_messaging_hosts.h"
#include "platform/linux/granted_microphone.h"
#include "platform/linux/input_methods/served_input_sources.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/proc/exec_process_image.h"
#include "platform/linux/qt_pasteboard.h"
#include "platform/linux/unavailable_services.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_beeper.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/x11_keyboard_layout.h"
#include "platform/linux/x11/x11_keymap_record.h"
#include "platform/linux/x11/x11_window_service.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "platform/linux/x11/xtest_accessibility_trust.h"

#include <QLoggingCategory>

namespace velto {
namespace {

// With QtInfoMsg as the threshold, the debug message about a missing display appears only when
// logging rules enable it.
Q_LOGGING_CATEGORY(lcPlatform, "velto.platform.x11", QtInfoMsg)

} // namespace

PlatformServices createLinuxPlatformServices(std::shared_ptr<KeyTapPulse> keyTapPulse) {
    // One connection serves every X11 service; each keeps it alive for as long as it needs it.
    const auto display = std::make_shared<X11Display>();
    // The keymap step needs a live connection and comes before any service is built, so the
    // synthesizer and the layout reader below start after it has run.
    if (!display->isConnected())
        qCDebug(lcPlatform) << "No X display; the X11 services report nothing";
    else
        giveBackKeymapChangesOfEarlierRuns(display->get());
    // The program's own synthetic keys, announced to the key engine's tap.
    const auto ledger = std::make_shared<PostedKeyLedger>();
    PlatformServices services;
    // The XKB groups are wrapped, not replaced: the outer object owns them and also gets the
    // session bus. Follow::frameworks is for this long-lived set; the desktop readers below pass
    // Follow::once.
    services.inputSources = std::make_unique<ServedInputSources>(
        std::make_unique<XkbInputSources>(display), runningSessionBus(), ServedInputSources::Follow::frameworks);
    services.accessibilityTrust = std::make_unique<XTestAccessibilityTrust>(*display);
    services.microphone = std::make_unique<GrantedMicrophone>();
    services.audioDevices = std::make_unique<AudioLibraryDevices>();
    services.systemSettings = std::make_unique<UnavailableSystemSettings>();
    services.systemKeychain = std::make_unique<UnavailableSystemKeychain>();
    services.pasteboard = std::make_unique<QtPasteboard>();
    // Must get the same ledger as the event taps below; with one each, keys announced by the
    // synthesizer would be unknown to the taps.
    services.keySynthesizer = std::make_unique<X11KeySynthesizer>(display, ledger);
    services.focusedApplication = std::make_unique<X11FocusedApplication>(display);
    // Last use of `keyTapPulse`, hence the move; it is null when the caller gave none.
    services.keyEventTaps = std::make_unique<X11KeyEventTaps>(ledger, std::move(keyTapPulse));
    services.keyboardLayout = std::make_unique<X11KeyboardLayout>(display);
    services.quickLookExtension = std::make_unique<DesktopEntryQuickLookExtension>();
    services.safariExtension = std::make_unique<NativeMessagingSafariExtension>();
    services.browserExtensionMessenger =
        std::make_unique<DatagramBrowserExtensionMessenger>(RuntimeDirectory::usable(/*create=*/true));
    services.windows = std::make_unique<X11WindowService>(display);
    services.globalHotKeys = std::make_unique<X11GlobalHotKeys>(display);
    services.processImage = std::make_unique<ExecProcessImage>();
    services.beeper = std::make_unique<X11Beeper>(display);
    return services;
}

DesktopReaders createLinuxDesktopReaders() {
    // The local pointer ends with this function, so the connection lives on only through the
    // copies handed to the two readers.
    const auto display = std::make_shared<X11Display>();
    return {.hasDisplay = display->isConnected(),
            .inputSources = std::make_unique<ServedInputSources>(std::make_unique<XkbInputSources>(display),
                                                                 runningSessionBus(),
                                                                 ServedInputSources::Follow::once),
            .focusedApplication = std::make_unique<X11FocusedApplication>(display)};
}

} // namespace velto
