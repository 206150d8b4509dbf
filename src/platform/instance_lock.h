#pragma once

#include <QString>

namespace velto {

// Lets at most one agent of this user run at a time.
class InstanceLock {
public:
    enum class Outcome {
        // This process holds the lock, for as long as it runs or until it replaces its image.
        acquired,
        // Another process holds it.
        heldElsewhere,
        // The lock cannot be set up; failure() says why. No agent may run unguarded.
        unavailable,
    };

    virtual ~InstanceLock() = default;
    virtual Outcome acquire() = 0;
    // Why the last acquire() found the lock unavailable: words that describe the lock file's problem.
    virtual QString failure() const = 0;
};

} // namespace velto
