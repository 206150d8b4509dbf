#pragma once

#include "platform/accessibility_trust.h"

namespace velto::test {

// Accessibility trust that a test sets, with the system's notice sent when the test says so.
class FakeAccessibilityTrust final : public AccessibilityTrust {
public:
    bool isTrusted() const override { return trusted; }
    Subscription onMayHaveChanged(std::function<void()> handler) override {
        return notices_.add(std::move(handler));
    }
    void notifyMayHaveChanged() { notices_.notify(); }
    bool hasObservers() const { return !notices_.isEmpty(); }

    bool trusted = false;

private:
    HandlerList<> notices_;
};

} // namespace velto::test
