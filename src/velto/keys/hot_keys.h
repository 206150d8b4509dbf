#pragma once

#include "base/callback_guard.h"
#include "velto/config/hot_key_id.h"
#include "velto/config/key_types.h"

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace velto {

class GlobalHotKeys;
class MainQueue;

// The program's global hot keys: which shortcut and action each one wants, which are registered with the
// system and which registrations failed. Registrations can be paused while the settings record a new
// shortcut, so that the keys pressed reach the recorder. An action runs on the main thread, after the
// system's delivery of the press has returned. Main thread only.
class HotKeys final {
public:
    // The identities, one for each shortcut of the configuration.
    using ID = HotKeyId;

    HotKeys(GlobalHotKeys& system, MainQueue& mainQueue);
    // Releases every registered hot key.
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Replaces what `id` wants and registers it: with no shortcut the identity is cleared and its action
    // dropped. True when it is now registered, when nothing is wanted, or while paused; false when the
    // system refused the shortcut (the identity is then in failed()).
    bool set(ID id, const std::optional<Shortcut>& shortcut, std::function<void()> action);
    // Releases every registered hot key and registers nothing until resume(); what is wanted is kept.
    void pause();
    // Registers everything wanted again.
    void resume();

    bool isPaused() const { return paused_; }
    // The identities whose last registration failed.
    const std::set<ID>& failed() const { return failed_; }
    // Whether the identity is registered with the system now.
    bool isRegistered(ID id) const { return registered_.contains(id); }

private:
    struct Wanted {
        Shortcut shortcut;
        std::function<void()> action;
    };

    bool registerId(ID id);
    void unregister(ID id);
    // A press the system reported: the action of the identity with that id, if it wants one.
    void fire(quint32 rawId);

    GlobalHotKeys& system_;
    MainQueue& mainQueue_;
    std::set<ID> registered_;
    std::map<ID, Wanted> wanted_;
    bool paused_ = false;
    std::set<ID> failed_;
    bool handlerInstalled_ = false;
    // Presses queued for the main thread are dropped once the registry is gone.
    CallbackGuard guard_;
};

} // namespace velto
