#pragma once

#include "velto/config/leader_config.h"

#include <QString>

#include <functional>
#include <optional>

namespace velto {

// Leader mode as the agent's shell drives it: entered and left by the leader key's gestures and Escape, fed
// the keys the key engine captures, and running the program's own features through hooks. Main thread only.
class LeaderMode {
public:
    // The built-in leader actions, and what the key engine learns of the others.
    struct Hooks {
        std::function<void()> onVoice;
        std::function<void()> onPolish;
        std::function<void()> onClipboard;
        // A text action starts typing into the focused window (true), or is done (false).
        std::function<void(bool typing)> onActionTyping;
    };

    virtual ~LeaderMode() = default;

    virtual void setConfig(const LeaderConfig& config) = 0;
    virtual void setHooks(Hooks hooks) = 0;
    // Whether leader mode goes on capturing keys.
    virtual bool isActive() const = 0;
    // Called with the new value on every change of `isActive`, whatever caused it: a gesture, a key, Escape,
    // or an exit the mode makes itself (its time-out, a clicked row of its menu).
    virtual void setActiveChanged(std::function<void(bool active)> activeChanged) = 0;
    // Enters leader mode with its time-out, the menu shown after its delay; nothing while disabled.
    virtual void enter() = 0;
    // Enters leader mode without time-out, the menu shown at once; nothing while disabled.
    virtual void enterSticky() = 0;
    virtual void exit() = 0;
    // A key captured in leader mode: what it types (nothing when it types nothing), its virtual key code, and
    // what it types in the keymap's first Latin layout where the active layout is not Latin (nothing
    // otherwise), for a key that matches no command by what it types.
    virtual void handleKey(const std::optional<QString>& characters, quint16 keyCode,
                           const std::optional<QString>& latinCharacters) = 0;
};

} // namespace velto
