#pragma once

#include "velto/app/controller_factory.h"

namespace velto {

struct ShellServices;

// The agent's controllers, made over the agent's real services. A feature that this build lacks is not
// made (its make… gives null). A feature comes in by making its concrete class in its make… from the
// shell's services; the shell reaches it only through the role interface, and wires its hooks itself.
class AgentControllerFactory final : public ControllerFactory {
public:
    explicit AgentControllerFactory(ShellServices& shell)
        : shell_(shell) {}

    std::unique_ptr<KeyEngineControl> makeKeys(const KeyConfig& config) override;
    std::unique_ptr<Dictation> makeVoice(const VoiceConfig& config) override;
    std::unique_ptr<TextPolish> makePolish(const PolishConfig& config, TextModeProvider textMode) override;
    std::unique_ptr<ClipboardHistory> makeClipboard(const ClipboardConfig& config) override;
    std::unique_ptr<TmuxPiP> makeTmuxPiP(const TmuxPiPConfig& config) override;
    std::unique_ptr<SafariPiP> makeSafariPiP(const SafariPiPConfig& config) override;
    std::unique_ptr<SlashSwitching>
    makeSlashSwitch(const SlashSwitchConfig& config,
                    std::function<void(const QString& sourceId)> sourceSelected) override;
    std::unique_ptr<LeaderMode> makeLeader(const LeaderConfig& config) override;
    std::unique_ptr<SettingsWindow> makeSettingsWindow(Daemon& daemon, KeyEngineControl* keys,
                                                       ClipboardHistory* clipboard,
                                                       std::function<void()> onClose) override;

private:
    ShellServices& shell_;
};

} // namespace velto
