#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace velto {

// Tells a callback that may run after its owner has moved on, or is gone, whether it may still act. The
// owner holds the guard as a member; each callback it hands out carries a ticket taken from the guard and
// does nothing once the ticket is no longer valid. Tickets are taken and checked on the owner's thread; a
// ticket may travel through another thread on its way back.
class CallbackGuard final {
public:
    class Ticket final {
    public:
        // A ticket that never was valid.
        Ticket() = default;

        bool valid() const {
            const auto generation = generation_.lock();
            return generation && (!taken_ || *generation == *taken_);
        }

    private:
        friend class CallbackGuard;
        Ticket(std::weak_ptr<const std::uint64_t> generation, std::optional<std::uint64_t> taken)
            : generation_(std::move(generation))
            , taken_(taken) {}

        std::weak_ptr<const std::uint64_t> generation_;
        // Nothing for a ticket that lasts as long as the guard.
        std::optional<std::uint64_t> taken_;
    };

    CallbackGuard() = default;
    CallbackGuard(const CallbackGuard&) = delete;
    CallbackGuard& operator=(const CallbackGuard&) = delete;

    // Valid until invalidate() is called or the guard is gone.
    Ticket ticket() const { return {generation_, *generation_}; }
    // Valid until the guard is gone, however often invalidate() is called.
    Ticket lifetimeTicket() const { return {generation_, std::nullopt}; }
    // The owner has moved on: every ticket taken so far by ticket() is no longer valid.
    void invalidate() { ++*generation_; }

private:
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace velto
