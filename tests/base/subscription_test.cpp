/*
 * Checks that a handler stays in a HandlerList exactly as long as its Subscription lives, also
 * across a move. It also checks that a handler may release other subscriptions, and even destroy
 * the list, while notify is running.
 */
#include "base/subscription.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace velto {
namespace {

TEST(HandlerList, SubscriptionKeepsHandlerRegisteredUntilReset) {
    HandlerList<int> list;
    std::vector<int> heard;
    Subscription first = list.add([&](int value) { heard.push_back(value); });
    Subscription second = list.add([&](int value) { heard.push_back(value * 10); });
    list.notify(1);
    first.reset();
    list.notify(2);
    // The move carries the registration along: notify(3) adds a single 30, not none and not two.
    Subscription moved = std::move(second);
    list.notify(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 10, 20, 30}));
    moved = Subscription();
    list.notify(4);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(heard.size(), 4u);
}

TEST(HandlerList, HandlerMayRemoveOthersAndDestroyTheList) {
    auto list = std::make_unique<HandlerList<>>();
    std::vector<int> heard;
    std::optional<Subscription> second;
    Subscription first = list->add([&] {
        heard.push_back(1);
        second.reset();
        // The list goes away in the middle of its own notify; second was released just before, so
        // 2 is never heard.
        list.reset();
    });
    second = list->add([&] { heard.push_back(2); });
    list->notify();
    EXPECT_EQ(heard, std::vector<int>{1});
    // Releasing after the list is gone is harmless.
    first.reset();
}

} // namespace
} // namespace velto
