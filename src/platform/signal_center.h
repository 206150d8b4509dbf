#pragma once

#include "base/subscription.h"

#include <QString>

#include <functional>

namespace velto {

// Signals between this user's processes: the terminal hooks and a second start of the program post them by
// name, and the running agent observes them. Each signal carries its own number, its state (0 when the
// poster gave none), so the state of one posting can never be read with another. Main thread only.
class SignalCenter {
public:
    virtual ~SignalCenter() = default;
    // Posts to the running agent, without waiting; when none listens, nothing happens.
    virtual void post(const QString& name, quint64 state = 0) = 0;
    // Calls `handler` on the main thread with the state of each signal of this name that arrives.
    [[nodiscard]] virtual Subscription observe(const QString& name,
                                               std::function<void(quint64 state)> handler) = 0;
};

} // namespace velto
