#pragma once

#include "velto/config/key_config.h"
#include "velto/config/key_types.h"
#include "velto/config/leader_config.h"
#include "velto/keys/key_engine_status.h"
#include "velto/keys/slash_tracker.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

// What the agent's shell does with the key engine: it hands over the keys section, the leader settings and
// the slash-switch handlers, says which features need the engine, installs the handlers of the engine's
// reports and writes the fields it shares with the engine's thread; the settings read its status. Implemented
// by the key controller, which takes the engine's lock for each write. Main thread only.
class KeyEngineControl : public KeyEngineStatus {
public:
    // Called on the main thread with what the engine reported.
    struct Handlers {
        // A tap or double tap: the gesture router.
        std::function<void(const KeyGesture& gesture)> gesture;
        // Escape was swallowed.
        std::function<void()> escape;
        // Throttled typing activity.
        std::function<void()> activity;
        // A key captured for leader mode: what it types (nothing when it types nothing), its virtual key, and
        // what it types in the first Latin layout where the active one is not Latin.
        std::function<void(const std::optional<QString>& characters, quint16 keyCode,
                           const std::optional<QString>& latinCharacters)>
            leader;
        // Right Option has been held for a moment / a started push-to-talk ends.
        std::function<void()> voicePushToTalkStart;
        std::function<void()> voicePushToTalkStop;
    };

    // A new keys section; an equal one changes nothing.
    virtual void update(const KeyConfig& config) = 0;
    // The leader key and the commands whose keys holding it captures.
    virtual void updateLeader(bool enabled, ModifierKey key, const std::vector<LeaderCommand>& commands) = 0;
    // The current input source, kept for engines started later.
    virtual void updateCurrentSourceId(const QString& id) = 0;
    // The slash-switch controller's handlers; nothing leaves a running engine's handlers as they are.
    virtual void setSlashHandlers(const std::optional<SlashHandlers>& handlers) = 0;
    virtual void setHandlers(Handlers handlers) = 0;

    // Which features need the engine; a change starts or stops it.
    virtual void setGesturesNeeded(bool needed) = 0;
    virtual void setActivityNeeded(bool needed) = 0;
    virtual void setSlashSwitchNeeded(bool needed) = 0;
    // Holding right Option starts dictation while the engine runs.
    virtual void setPushToTalk(bool on) = 0;
    // Decides again whether the engine runs.
    virtual void apply() = 0;

    // The fields shared with a running engine; nothing happens while none runs.
    virtual void setSwallowEscape(bool swallow) = 0;
    // Focus or the pane context moved: slash tracking starts again at the next key.
    virtual void requestLineReset() = 0;
    virtual void setLeaderActive(bool active) = 0;
    // An action types into the focused window: the keys the user types meanwhile come after it.
    virtual void setActionTyping(bool typing) = 0;

    // A right-hand modifier key is down in a running engine: replacing the program now could leave it held.
    virtual bool holdsKey() const = 0;
    // Stops a running engine, which lets go of every key it holds back and every grab it has, calls `stopped`
    // (which stops the process until it is continued), and starts the engine again.
    virtual void letGoWhile(const std::function<void()>& stopped) = 0;
};

} // namespace velto
