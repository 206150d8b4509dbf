/*
 * Runs leader mode as a state machine over a copy of the level being typed into. Entering loads
 * the top level; a key or a click on the panel goes through run(), which either descends into a
 * submenu or leaves the mode and then carries the command out. Two timers drive the rest: one
 * shows the panel late, the other ends the mode. Pinned mode uses neither.
 */
#include "velto/leader/leader_engine.h"

#include "platform/virtual_keys.h"

#include <algorithm>

namespace velto {
namespace {

// A configured delay below zero runs at once.
Scheduler::Duration delayOf(qint64 milliseconds) {
    return Scheduler::Duration{std::max<qint64>(milliseconds, 0)};
}

// Runs a hook when one is installed.
void call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

} // namespace

LeaderEngine::LeaderEngine(Services services, LeaderConfig config)
    : services_(std::move(services))
    , config_(std::move(config))
    , delay_(services_.scheduler)
    , timeout_(services_.scheduler) {
}

// Leaves an open level and running timers as they are: the new commands count from the next return
// to the top level, the new delays from the next start of a timer.
void LeaderEngine::setConfig(const LeaderConfig& config) {
    config_ = config;
}

void LeaderEngine::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
}

void LeaderEngine::setActiveChanged(std::function<void(bool active)> activeChanged) {
    activeChanged_ = std::move(activeChanged);
}

void LeaderEngine::enter() {
    if (!config_.enabled)
        return;
    activate(false);
    // Both timers run from the same moment, and showing the panel does not extend the time-out.
    // With a menu delay of 300 and a time-out of 2000, the panel stays about 1700 ms.
    startMenuDelay();
    startTimeout();
}

void LeaderEngine::enterSticky() {
    if (!config_.enabled)
        return;
    activate(true);
    showMenu();
}

// Also works when the mode is already off: the timers and level are cleared again, but the
// listener is not called.
void LeaderEngine::exit() {
    delay_.cancel();
    timeout_.cancel();
    isSticky_ = false;
    isMenuVisible_ = false;
    currentCommands_.clear();
    currentTitle_.clear();
    if (menu_)
        menu_->dismissPanel();
    // Last, so that the listener finds the level cleared and the panel dismissed.
    setActive(false);
}

void LeaderEngine::handleKey(const std::optional<QString>& characters, quint16 keyCode,
                             const std::optional<QString>& latinCharacters) {
    if (!isActive_) {
        // A key typed while the leader key is held down: matched against the top level, never activating.
        if (!config_.enabled)
            return;
        // Done for each such key, so a submenu chosen this way is not descended into: the next key
        // starts at the top again.
        resetToTop();
    }
    // Checked before the characters, so Escape leaves even when the key brings no text.
    if (keyCode == VirtualKey::escape) {
        exit();
        return;
    }
    if (!characters || characters->isEmpty())
        return;
    // Ignores case; of two commands with the same key, the first in the level wins.
    const auto commandOn = [this](const QString& key) {
        const QString typed = key.toLower();
        return std::find_if(currentCommands_.begin(), currentCommands_.end(),
                            [&](const LeaderCommand& c) { return c.key.toLower() == typed; });
    };
    auto found = commandOn(*characters);
    // A layout that is not Latin (Cyrillic, Greek) types none of the menu's letters: the same key's letter in
    // the Latin layout counts where the typed character matches nothing.
    if (found == currentCommands_.end() && latinCharacters && !latinCharacters->isEmpty())
        found = commandOn(*latinCharacters);
    if (found != currentCommands_.end()) {
        // The command may replace the level it lives in.
        const LeaderCommand command = *found;
        run(command, keyCode);
        return;
    }
    // An unknown key ends the mode, pinned or not. With the mode off it passes silently.
    if (isActive_) {
        services_.beeper.beep();
        exit();
    }
}

void LeaderEngine::activate(bool sticky) {
    delay_.cancel();
    timeout_.cancel();
    isSticky_ = sticky;
    isMenuVisible_ = sticky;
    resetToTop();
    setActive(true);
}

void LeaderEngine::setActive(bool active) {
    if (isActive_ == active)
        return;
    // Set before the call, so a listener that asks isActive() gets the new state. Entering again
    // while active tells it nothing.
    isActive_ = active;
    if (activeChanged_)
        activeChanged_(active);
}

void LeaderEngine::resetToTop() {
    currentCommands_ = config_.commands;
    currentTitle_.clear();
}

// `command` must not be an element of currentCommands_, because both paths below replace or clear
// that list while the command is still in use.
void LeaderEngine::run(const LeaderCommand& command, std::optional<quint16> chosenBy) {
    if (const auto* submenu = std::get_if<LeaderAction::Submenu>(&command.action.value)) {
        currentTitle_ = submenu->name;
        currentCommands_ = submenu->items;
        delay_.cancel();
        // Each level gets a full time-out of its own.
        if (!isSticky_)
            startTimeout();
        if (isMenuVisible_ || isSticky_)
            showMenu();
        else
            startMenuDelay();
        return;
    }
    // Leaves first, so the panel is dismissed and the listener told before the action or hook
    // begins; a hook may then enter the mode anew without being undone here.
    exit();
    LeaderActionRunner& actions = services_.actions;
    std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, LeaderAction::App>) {
                actions.openApp(payload.target);
            } else if constexpr (std::is_same_v<Payload, VeltoBuiltinAction>) {
                switch (payload) {
                case VeltoBuiltinAction::voice:
                    call(hooks_.onVoice);
                    break;
                case VeltoBuiltinAction::polish:
                    call(hooks_.onPolish);
                    break;
                case VeltoBuiltinAction::clipboard:
                    call(hooks_.onClipboard);
                    break;
                }
            } else if constexpr (std::is_same_v<Payload, WindowAction>) {
                actions.window(payload);
            } else if constexpr (std::is_same_v<Payload, SystemAction>) {
                actions.system(payload);
            } else if constexpr (std::is_same_v<Payload, TextAction>) {
                actions.text(payload, chosenBy);
            } else if constexpr (std::is_same_v<Payload, LeaderAction::Shell>) {
                actions.shell(payload.target);
            }
        },
        command.action.value);
}

void LeaderEngine::startMenuDelay() {
    // Without the panel, keys still work and the time-out still ends the mode. Pinned mode does
    // not pass here and shows it regardless.
    if (!config_.showMenu)
        return;
    delay_.schedule(delayOf(config_.menuDelayMs), [this] {
        // A submenu chosen while the mode is off starts this timer too, and must not bring up the
        // panel.
        if (isActive_)
            showMenu();
    });
}

void LeaderEngine::startTimeout() {
    timeout_.schedule(delayOf(config_.timeoutMs), [this] {
        if (isActive_)
            exit();
    });
}

void LeaderEngine::showMenu() {
    isMenuVisible_ = true;
    if (!menu_) {
        menu_ = services_.makeMenu();
        menu_->setOnSelectCommand([this](const LeaderCommand& command) { run(command, std::nullopt); });
    }
    // An empty title stands for the top level, so a submenu without a name is shown as the top
    // one.
    menu_->show(currentTitle_, isSticky_, !currentTitle_.isEmpty(), currentCommands_);
}

} // namespace velto
