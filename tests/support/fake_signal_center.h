#pragma once

#include "platform/signal_center.h"

#include <utility>
#include <vector>

namespace velto::test {

// Signals within the test: what the program posts is recorded, and the test delivers signals as the
// hooks would post them.
class FakeSignalCenter final : public SignalCenter {
public:
    void post(const QString& name, quint64 state = 0) override { posted.emplace_back(name, state); }
    Subscription observe(const QString& name, std::function<void(quint64)> handler) override {
        return handlers_.add([name, handler = std::move(handler)](const QString& delivered, quint64 state) {
            if (delivered == name)
                handler(state);
        });
    }

    // A signal arrives, as a hook posts it.
    void deliver(const QString& name, quint64 state = 0) { handlers_.notify(name, state); }

    std::vector<std::pair<QString, quint64>> posted;

private:
    HandlerList<const QString&, quint64> handlers_;
};

} // namespace velto::test
