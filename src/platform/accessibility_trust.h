#pragma once

#include "base/subscription.h"

#include <functional>

namespace velto {

// Whether this process may watch other applications' focus and post synthetic input to them. Main thread
// only.
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isTrusted() const = 0;
    // Calls `handler` on the main thread whenever the trust may have changed; the notice carries no value,
    // so the handler reads isTrusted().
    [[nodiscard]] virtual Subscription onMayHaveChanged(std::function<void()> handler) = 0;
};

} // namespace velto
