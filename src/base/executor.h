#pragma once

#include "base/callback_guard.h"

#include <functional>
#include <utility>

namespace velto {

// Runs blocking work (a query of another process, a scan of /proc) away from the main thread and brings its
// outcome back to the thread that owns the executor. Logic takes an Executor so that tests can run jobs
// inline or hold them back.
class Executor {
public:
    using Continuation = std::function<void()>;

    virtual ~Executor() = default;
    // Runs `job` on a worker thread, then the continuation it returns (if any) on the owning thread. A job
    // touches no state of the owning thread and throws nothing; it hands its result over by capturing it in
    // the continuation.
    virtual void submit(std::function<Continuation()> job) = 0;
};

// The queries of one purpose, of which only the latest counts: its result is applied on the owning thread
// unless a newer query was started, cancel() was called or this object was destroyed in the meantime, in
// which case the result is dropped on arrival.
class LatestQuery final {
public:
    explicit LatestQuery(Executor& executor)
        : executor_(&executor) {}
    LatestQuery(const LatestQuery&) = delete;
    LatestQuery& operator=(const LatestQuery&) = delete;

    // Runs `query()` on a worker thread and then `apply(result)` on the owning thread, if still current.
    template <typename Query, typename Apply> void run(Query query, Apply apply) {
        guard_.invalidate();
        executor_->submit([query = std::move(query), apply = std::move(apply),
                           ticket = guard_.ticket()]() mutable -> Executor::Continuation {
            auto result = query();
            return [apply = std::move(apply), result = std::move(result), ticket]() mutable {
                if (ticket.valid())
                    apply(std::move(result));
            };
        });
    }

    // Makes the result of the query in flight, if any, stale.
    void cancel() { guard_.invalidate(); }

private:
    Executor* executor_;
    CallbackGuard guard_;
};

} // namespace velto
