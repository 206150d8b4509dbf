#pragma once

#include "platform/accessibility_trust.h"

#include <memory>

namespace velto {

class X11Display;

// On X11 any client may watch focus and post synthetic input once the server offers XTest, so trust is
// granted exactly when it does, and it never changes while the program runs.
class XTestAccessibilityTrust final : public AccessibilityTrust {
public:
    explicit XTestAccessibilityTrust(const X11Display& display);

    bool isTrusted() const override { return trusted_; }
    Subscription onMayHaveChanged(std::function<void()> handler) override;

private:
    bool trusted_ = false;
};

} // namespace velto
