/*
 * Plays the extension's registration as one state that a registration attempt can move from not
 * installed to on.
 */
#pragma once

#include "platform/safari_extension.h"

namespace velto::test {

// The browser host's registration as a state the test sets.
class FakeSafariExtension final : public SafariExtension {
public:
    State state() const override { return current; }
    bool ensureRegistered() override {
        // Any other state is kept, so a repeated call changes nothing.
        if (current == State::notInstalled && registrable)
            current = State::on;
        return current != State::notInstalled;
    }
    void openPreferences(const std::function<void(const std::optional<QString>& error)>& completion) override {
        // The result is ignored: the completion receives `preferencesError` even if registration
        // failed.
        ensureRegistered();
        ++preferencesOpened;
        if (completion)
            completion(preferencesError);
    }

    State current = State::notInstalled;
    bool registrable = true;
    std::optional<QString> preferencesError;
    int preferencesOpened = 0;
};

} // namespace velto::test
