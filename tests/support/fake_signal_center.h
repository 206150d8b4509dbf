#pragma once

#include "platform/signal_center.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace velto::test {

// Signals within the test: what the program posts is recorded, and the test delivers signals as the
// hooks would post them, or requests as a command does, and reads the answers.
class FakeSignalCenter final : public SignalCenter {
public:
    void post(const QString& name, quint64 state = 0) override { posted.emplace_back(name, state); }
    Subscription observe(const QString& name, std::function<void(quint64)> handler) override {
        return observeRequests(
            name, [handler = std::move(handler)](quint64 state, const Reply&) { handler(state); });
    }
    Subscription observeRequests(const QString& name, std::function<void(quint64, Reply)> handler) override {
        return handlers_.add([name, handler = std::move(handler)](const QString& delivered, quint64 state,
                                                                  const Reply& reply) {
            if (delivered == name)
                handler(state, reply);
        });
    }
    void deliverWaiting() override {
        for (const QString& name : std::exchange(waiting, {}))
            deliverRequest(name);
    }
    // Records the request as posted and gives `answer`.
    Result<quint64, RequestFailure> request(const QString& name,
                                            std::chrono::milliseconds deadline) override {
        posted.emplace_back(name, 0);
        deadlines.push_back(deadline);
        return answer;
    }

    // A signal arrives, as a hook posts it.
    void deliver(const QString& name, quint64 state = 0) { handlers_.notify(name, state, Reply()); }
    // A request arrives; its answers, given now or later, go to `answers`.
    void deliverRequest(const QString& name) {
        handlers_.notify(name, 0, [this](quint64 answer) { answers.push_back(answer); });
    }

    std::vector<std::pair<QString, quint64>> posted;
    // Requests that have arrived and not been read yet: deliverWaiting() delivers them.
    QStringList waiting;
    // What request() gives, and the deadlines it was given.
    Result<quint64, RequestFailure> answer = Failure<RequestFailure>{RequestFailure::notSent, "no agent"};
    std::vector<std::chrono::milliseconds> deadlines;
    std::vector<quint64> answers;

private:
    HandlerList<const QString&, quint64, const Reply&> handlers_;
};

} // namespace velto::test
