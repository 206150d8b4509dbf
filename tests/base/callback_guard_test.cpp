/*
 * Checks when tickets expire: an ordinary one at the next invalidate() or with its guard, a
 * lifetime ticket only with the guard, while a default-constructed one is never valid.
 */
#include "base/callback_guard.h"

#include <gtest/gtest.h>

#include <memory>

namespace velto {
namespace {

TEST(CallbackGuard, ATicketLastsUntilTheOwnerMovesOnALifetimeTicketUntilItIsGone) {
    auto guard = std::make_unique<CallbackGuard>();
    const CallbackGuard::Ticket before = guard->ticket();
    const CallbackGuard::Ticket lifetime = guard->lifetimeTicket();
    EXPECT_TRUE(before.valid());

    guard->invalidate();
    const CallbackGuard::Ticket after = guard->ticket();
    EXPECT_FALSE(before.valid());
    EXPECT_TRUE(after.valid());
    EXPECT_TRUE(lifetime.valid());

    // The tickets outlive the guard here, so valid() must not need the guard's own memory.
    guard.reset();
    EXPECT_FALSE(after.valid());
    EXPECT_FALSE(lifetime.valid());
    EXPECT_FALSE(CallbackGuard::Ticket().valid());
}

} // namespace
} // namespace velto
