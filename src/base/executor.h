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
// which case the result is dropped on arrival. A burst coalesces: at most one query runs and one waits, the
// latest asked for; asking again while one waits replaces it, so a flood of requests costs two queries and
// the answer to the last one, not a query each.
class LatestQuery final {
public:
    // What becomes of the answer of a query that runs while a newer one is asked for.
    enum class Overtaken {
        // Dropped: only the newest query's answer counts.
        dropped,
        // Applied when it arrives, before the newer query starts. For answers that are snapshots of a
        // state: one query runs at a time, so each answer is newer than the last one applied, and the state
        // is followed while requests keep coming, at the cost of one query per change rather than two.
        applied,
    };

    explicit LatestQuery(Executor& executor, Overtaken overtaken = Overtaken::dropped)
        : executor_(&executor)
        , overtaken_(overtaken) {}
    LatestQuery(const LatestQuery&) = delete;
    LatestQuery& operator=(const LatestQuery&) = delete;

    // Runs `query()` on a worker thread and then `apply(result)` on the owning thread, if still current.
    template <typename Query, typename Apply> void run(Query query, Apply apply) {
        if (overtaken_ == Overtaken::dropped)
            guard_.invalidate();
        waiting_ = [this, query = std::move(query), apply = std::move(apply)]() mutable {
            submit(std::move(query), std::move(apply));
        };
        if (!running_)
            startWaiting();
    }

    // Makes the result of the query in flight, if any, stale, and forgets the one waiting.
    void cancel() {
        guard_.invalidate();
        waiting_ = nullptr;
    }

private:
    template <typename Query, typename Apply> void submit(Query query, Apply apply) {
        running_ = true;
        executor_->submit([this, query = std::move(query), apply = std::move(apply), ticket = guard_.ticket(),
                           alive = guard_.lifetimeTicket()]() mutable -> Executor::Continuation {
            auto result = query();
            return [this, apply = std::move(apply), result = std::move(result), ticket, alive]() mutable {
                if (!alive.valid())
                    return;
                running_ = false;
                if (ticket.valid())
                    apply(std::move(result));
                if (!running_ && waiting_)
                    startWaiting();
            };
        });
    }

    void startWaiting() { std::exchange(waiting_, nullptr)(); }

    Executor* executor_;
    Overtaken overtaken_;
    CallbackGuard guard_;
    bool running_ = false;
    // The query asked for while another ran; it starts when that one's answer is back.
    std::function<void()> waiting_;
};

} // namespace velto
