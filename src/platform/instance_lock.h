#pragma once

namespace velto {

// Lets at most one agent of this user run at a time.
class InstanceLock {
public:
    virtual ~InstanceLock() = default;
    // True when this process may run the agent: it now holds the lock, for as long as it runs or until it
    // replaces its image, or the lock cannot be set up at all and it runs unguarded. False when another
    // process holds the lock.
    virtual bool acquire() = 0;
};

} // namespace velto
