#pragma once

#include "platform/global_hot_keys.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velto::test {

// Hot keys within the test: the registered chords can be read, chords can be made unavailable as if another
// program held them, and the test presses a chord as the user would.
class FakeGlobalHotKeys final : public GlobalHotKeys {
public:
    using Chord = std::pair<quint32, quint32>;

    bool add(quint32 id, quint32 keyCode, quint32 modifiers) override {
        remove(id);
        calls.push_back("add " + std::to_string(id));
        const Chord chord{keyCode, modifiers};
        if (heldElsewhere.contains(chord))
            return false;
        for (const auto& [otherId, other] : registered) {
            if (other == chord)
                return false;
        }
        registered.emplace(id, chord);
        return true;
    }
    void remove(quint32 id) override {
        if (registered.erase(id) > 0)
            calls.push_back("remove " + std::to_string(id));
    }
    void setHandler(std::function<void(quint32 id)> pressed) override { pressed_ = std::move(pressed); }

    // The user presses a chord: its id is reported when it is registered.
    void press(quint32 keyCode, quint32 modifiers) {
        for (const auto& [id, chord] : registered) {
            if (chord == Chord{keyCode, modifiers} && pressed_)
                pressed_(id);
        }
    }
    // The system reports an id, registered or not.
    void report(quint32 id) {
        if (pressed_)
            pressed_(id);
    }

    // Id → (key code, modifiers) of every registered chord.
    std::map<quint32, Chord> registered;
    // Chords that another program holds.
    std::set<Chord> heldElsewhere;
    // "add <id>" and "remove <id>" (of a registered chord), in order.
    std::vector<std::string> calls;

private:
    std::function<void(quint32)> pressed_;
};

} // namespace velto::test
