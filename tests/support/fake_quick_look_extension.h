#pragma once

#include "platform/quick_look_extension.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace velto::test {

// The previewers' registration as a table the test sets; applies and registrations are recorded.
class FakeQuickLookExtension final : public QuickLookExtension {
public:
    void apply(const QString& id, bool enabled) override {
        applied.emplace_back(id, enabled);
        states[id] = enabled ? State::on : State::notInstalled;
    }
    bool ensureRegistered(const QString& id) override {
        registered.push_back(id);
        if (state(id) == State::notInstalled && registrable)
            states[id] = State::on;
        return state(id) != State::notInstalled;
    }
    State state(const QString& id) const override {
        const auto found = states.find(id);
        return found == states.end() ? State::notInstalled : found->second;
    }

    std::map<QString, State> states;
    // Whether a previewer that is not installed can be registered.
    bool registrable = true;
    std::vector<std::pair<QString, bool>> applied;
    std::vector<QString> registered;
};

} // namespace velto::test
