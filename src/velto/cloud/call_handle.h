#pragma once

#include "base/subscription.h"

#include <functional>
#include <utility>

namespace velto {

// One call to a cloud service in flight. Cancelling the handle, or destroying it, cancels the call: its
// completion never runs afterwards, so a call can never report to an owner that has moved on or is gone.
// An empty handle stands for no call.
class [[nodiscard]] CallHandle final {
public:
    CallHandle() = default;
    explicit CallHandle(std::function<void()> cancel)
        : cancel_(std::move(cancel)) {}

    // Cancelling a call that has completed or was cancelled does nothing.
    void cancel() { cancel_.reset(); }

private:
    Subscription cancel_;
};

} // namespace velto
