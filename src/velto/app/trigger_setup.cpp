#include "velto/app/trigger_setup.h"

#include "velto/app/controllers.h"
#include "velto/config/config.h"
#include "velto/keys/hot_keys.h"

namespace velto {
namespace {

// The feature's shortcut while it is enabled.
template <typename Section> std::optional<Shortcut> shortcutWhenEnabled(const Section& section) {
    return section.enabled ? section.shortcut : std::nullopt;
}

// An enabled feature that a gesture triggers.
template <typename Section> bool wantsGesture(const Section& section, const void* controller) {
    return controller && section.enabled && !section.shortcut;
}

} // namespace

TriggerSetup::TriggerSetup(HotKeys& hotKeys, const Controllers& controllers)
    : hotKeys_(hotKeys)
    , controllers_(controllers) {
}

TriggerSetup::~TriggerSetup() {
    for (const HotKeys::ID id :
         {HotKeys::ID::voice, HotKeys::ID::polish, HotKeys::ID::clipboard, HotKeys::ID::tmuxNextWindow,
          HotKeys::ID::tmuxPrevWindow, HotKeys::ID::tmuxPiPToggle})
        hotKeys_.set(id, std::nullopt, {});
}

void TriggerSetup::apply(const Config& config) {
    const Controllers& c = controllers_;
    if (KeyEngineControl* keys = c.keys.get()) {
        const bool gestures = wantsGesture(config.voice, c.voice.get()) ||
                              wantsGesture(config.polish, c.polish.get()) ||
                              wantsGesture(config.clipboard, c.clipboard.get());
        keys->setGesturesNeeded(gestures || (c.leader && config.leader.enabled));
        keys->setActivityNeeded(c.clipboard && config.clipboard.enabled);
        keys->setSlashSwitchNeeded(c.slashSwitch && config.slashSwitch.enabled);
    }

    if (Dictation* voice = c.voice.get())
        hotKeys_.set(HotKeys::ID::voice, shortcutWhenEnabled(config.voice),
                     [voice] { voice->hotKeyPressed(); });
    if (TextPolish* polish = c.polish.get())
        hotKeys_.set(HotKeys::ID::polish, shortcutWhenEnabled(config.polish),
                     [polish] { polish->trigger(); });
    if (ClipboardHistory* clipboard = c.clipboard.get())
        hotKeys_.set(HotKeys::ID::clipboard, shortcutWhenEnabled(config.clipboard),
                     [clipboard] { clipboard->toggle(); });

    if (TmuxPiP* tmux = c.tmuxPiP.get()) {
        const TmuxPiPConfig& pip = config.tmuxPiP;
        const auto whenEnabled = [&pip](const std::optional<Shortcut>& shortcut) {
            return pip.enabled ? shortcut : std::nullopt;
        };
        hotKeys_.set(HotKeys::ID::tmuxNextWindow, whenEnabled(pip.shortcutNext),
                     [tmux] { tmux->nextWindow(); });
        hotKeys_.set(HotKeys::ID::tmuxPrevWindow, whenEnabled(pip.shortcutPrev),
                     [tmux] { tmux->previousWindow(); });
        hotKeys_.set(HotKeys::ID::tmuxPiPToggle, whenEnabled(pip.shortcutToggle), [tmux] { tmux->toggle(); });
    }
}

} // namespace velto
