/*
 * Makes the tmux picture-in-picture controller, passes on its new sections and turns its three
 * shortcuts into global hot keys. It asks nothing of the key engine, so the hot keys are the only
 * triggers it adds.
 */
#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// tmux picture-in-picture: its three hot keys exist only while it is on.
class TmuxPiPWiring final : public ControllerWiring<TmuxPiP, TmuxPiPConfig> {
public:
    explicit TmuxPiPWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::tmuxPiP, &Config::tmuxPiP) {}

    void addTriggers(const Config& config, Triggers& triggers) const override {
        TmuxPiP* tmux = controller();
        if (!tmux)
            return;
        const TmuxPiPConfig& section = config.tmuxPiP;
        // Gives each shortcut while the section is on and none while it is off, whatever shortcut
        // is configured.
        const auto whenEnabled = [&section](const std::optional<Shortcut>& shortcut) {
            return section.enabled ? shortcut : std::nullopt;
        };
        // The entry is added even when switched off: an entry without a shortcut is what clears a
        // hot key set earlier, while leaving it out would ask for nothing. Its action holds the
        // bare controller pointer and must not run after the controller is released.
        triggers.hotKeys.push_back({.id = HotKeyId::tmuxNextWindow,
                                    .shortcut = whenEnabled(section.shortcutNext),
                                    .action = [tmux] { tmux->nextWindow(); }});
        triggers.hotKeys.push_back({.id = HotKeyId::tmuxPrevWindow,
                                    .shortcut = whenEnabled(section.shortcutPrev),
                                    .action = [tmux] { tmux->previousWindow(); }});
        triggers.hotKeys.push_back({.id = HotKeyId::tmuxPiPToggle,
                                    .shortcut = whenEnabled(section.shortcutToggle),
                                    .action = [tmux] { tmux->toggle(); }});
    }

private:
    std::unique_ptr<TmuxPiP> make(const TmuxPiPConfig& section) override {
        return context_.factory.makeTmuxPiP(section);
    }
    void handOn(TmuxPiP& tmux, const TmuxPiPConfig& section) override { tmux.updateConfig(section); }
};

} // namespace

std::unique_ptr<FeatureWiring> tmuxPiPWiring(WiringContext& context) {
    return std::make_unique<TmuxPiPWiring>(context);
}

} // namespace velto
