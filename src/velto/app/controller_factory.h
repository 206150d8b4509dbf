#pragma once

#include "velto/app/controllers.h"
#include "velto/settings/settings_window.h"

#include <functional>
#include <memory>

namespace velto {

class Daemon;

// Makes the agent's feature controllers, each from its own section of the configuration: the one place that
// names their classes. The agent's factory makes the real controllers, a test's makes fakes. A make… gives
// nothing when this build lacks the feature; the shell then skips every step that needs it.
class ControllerFactory {
public:
    virtual ~ControllerFactory() = default;

    virtual std::unique_ptr<KeyEngineControl> makeKeys(const KeyConfig& config) = 0;
    virtual std::unique_ptr<Dictation> makeVoice(const VoiceConfig& config) = 0;
    virtual std::unique_ptr<TextPolish> makePolish(const PolishConfig& config, TextModeProvider textMode) = 0;
    virtual std::unique_ptr<ClipboardHistory> makeClipboard(const ClipboardConfig& config) = 0;
    // Shows nothing until asked to.
    virtual std::unique_ptr<TmuxPiP> makeTmuxPiP(const TmuxPiPConfig& config) = 0;
    // Sends nothing until the section changes.
    virtual std::unique_ptr<SafariPiP> makeSafariPiP(const SafariPiPConfig& config) = 0;
    // `sourceSelected` is told of each input source the controller selects, before the system is asked.
    virtual std::unique_ptr<SlashSwitching>
    makeSlashSwitch(const SlashSwitchConfig& config,
                    std::function<void(const QString& sourceId)> sourceSelected) = 0;
    virtual std::unique_ptr<LeaderMode> makeLeader(const LeaderConfig& config) = 0;
    // The settings window over the running daemon and the key and clipboard controllers (either may be
    // absent), not shown yet. `onClose` is called from the event loop once the window has closed.
    virtual std::unique_ptr<SettingsWindow> makeSettingsWindow(Daemon& daemon, KeyEngineControl* keys,
                                                               ClipboardHistory* clipboard,
                                                               std::function<void()> onClose) = 0;
};

} // namespace velto
