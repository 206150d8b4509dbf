#pragma once

#include "base/scheduler.h"
#include "base/subscription.h"

#include <functional>

namespace velto {

class AccessibilityTrust;

// Tells its owner, without polling, when the process's Accessibility trust may have changed: once per burst
// of the system's notices, 0.5 s after the last one, with the trust read at that moment. Destroying the
// watcher ends the observation and drops a pending call. Main thread only.
class AccessibilityWatcher final {
public:
    AccessibilityWatcher(AccessibilityTrust& trust, Scheduler& scheduler,
                         std::function<void(bool trusted)> onChange);
    AccessibilityWatcher(const AccessibilityWatcher&) = delete;
    AccessibilityWatcher& operator=(const AccessibilityWatcher&) = delete;

    // Called for each notice of the system.
    void changed();

private:
    AccessibilityTrust* trust_;
    std::function<void(bool trusted)> onChange_;
    WorkItem pending_;
    Subscription notices_;
};

} // namespace velto
