/*
 * Keeps what each identity wants apart from what the system holds, so that registrations can be
 * dropped and made again without losing shortcuts or actions. set(), pause() and resume() change
 * registrations through registerId() and unregister(); a press travels from the system's handler
 * through the main queue to fire(), which looks up the action.
 */
#include "velto/keys/hot_keys.h"

#include "base/main_queue.h"
#include "platform/global_hot_keys.h"

#include <vector>

namespace velto {

HotKeys::HotKeys(GlobalHotKeys& system, MainQueue& mainQueue)
    : system_(system)
    , mainQueue_(mainQueue) {
}

HotKeys::~HotKeys() {
    if (handlerInstalled_)
        system_.setHandler({});
    // Iterates over a copy, because unregister() erases from registered_ and would invalidate the
    // loop's iterator.
    for (const ID id : std::vector<ID>(registered_.begin(), registered_.end()))
        unregister(id);
}

bool HotKeys::set(ID id, const std::optional<Shortcut>& shortcut, std::function<void()> action) {
    // The old registration goes first, since the new shortcut is added under the same id.
    unregister(id);
    failed_.erase(id);
    if (shortcut)
        wanted_[id] = Wanted{*shortcut, std::move(action)};
    else
        wanted_.erase(id);
    return paused_ || registerId(id);
}

void HotKeys::pause() {
    paused_ = true;
    for (const ID id : std::vector<ID>(registered_.begin(), registered_.end())) {
        unregister(id);
        failed_.erase(id);
    }
}

void HotKeys::resume() {
    paused_ = false;
    for (const auto& [id, wanted] : wanted_)
        registerId(id);
}

bool HotKeys::registerId(ID id) {
    const auto found = wanted_.find(id);
    if (found == wanted_.end())
        return true;
    if (!handlerInstalled_) {
        handlerInstalled_ = true;
        // The press goes through the main queue, so that an action never runs inside the system's delivery.
        system_.setHandler([this, &mainQueue = mainQueue_, alive = guard_.ticket()](quint32 rawId) {
            mainQueue.post([this, alive, rawId] {
                if (alive.valid())
                    fire(rawId);
            });
        });
    }
    const Shortcut& shortcut = found->second.shortcut;
    // A refused shortcut stays in wanted_, so resume() tries it again.
    if (!system_.add(static_cast<quint32>(id), shortcut.keyCode, shortcut.modifiers)) {
        failed_.insert(id);
        return false;
    }
    failed_.erase(id);
    registered_.insert(id);
    return true;
}

void HotKeys::unregister(ID id) {
    if (registered_.erase(id) > 0)
        system_.remove(static_cast<quint32>(id));
}

void HotKeys::fire(quint32 rawId) {
    // Looked up only now: a press queued before set() cleared or replaced the identity finds no
    // action or the new one.
    const auto found = wanted_.find(static_cast<ID>(rawId));
    if (found == wanted_.end() || !found->second.action)
        return;
    // A copy: the action may set this identity again.
    const std::function<void()> action = found->second.action;
    action();
}

} // namespace velto
