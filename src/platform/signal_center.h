#pragma once

#include "base/result.h"
#include "base/subscription.h"

#include <QString>

#include <chrono>
#include <functional>

namespace velto {

// Why a request got no answer.
enum class RequestFailure {
    // It did not reach a running agent.
    notSent,
    // The agent gave no answer in time.
    noAnswer,
};

// Signals between this user's processes: the terminal hooks and a second start of the program post them by
// name, and the running agent observes them. Each signal carries its own number, its state (0 when the
// poster gave none), so the state of one posting can never be read with another. A request is a signal whose
// poster waits for the agent's answer, a number too. Main thread only.
class SignalCenter {
public:
    // Sends the answer to the request a signal came with; does nothing for a poster that waits for none.
    using Reply = std::function<void(quint64 answer)>;

    virtual ~SignalCenter() = default;
    // Posts to the running agent, without waiting; when none listens, nothing happens.
    virtual void post(const QString& name, quint64 state = 0) = 0;
    // Calls `handler` on the main thread with the state of each signal of this name that arrives.
    [[nodiscard]] virtual Subscription observe(const QString& name,
                                               std::function<void(quint64 state)> handler) = 0;
    // As observe(), with what answers the poster; a handler may keep `reply` and answer later, while this
    // center exists.
    [[nodiscard]] virtual Subscription
    observeRequests(const QString& name, std::function<void(quint64 state, Reply reply)> handler) = 0;
    // Hands the signals that have arrived and wait to be read to their observers now, before a replacement of
    // the process image would drop them.
    virtual void deliverWaiting() = 0;
    // Posts a request and waits up to `deadline` for the running agent's answer. Blocks: for commands that
    // talk to the agent, never in the agent. The failure's message is the system's reason.
    virtual Result<quint64, RequestFailure> request(const QString& name,
                                                    std::chrono::milliseconds deadline) = 0;
};

} // namespace velto
