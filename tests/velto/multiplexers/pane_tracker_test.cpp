/*
 * Feeds PaneTracker one query result after another and checks which pane it picks, which client it
 * holds as active and what it remembers. Clients are matched between queries by PaneFocus::key, so
 * a new pane, program or focus under a known key counts as a change. A sequence runs through a
 * single tracker, which makes the order of its steps part of the test: each expectation rests on
 * the state the earlier steps left.
 */
#include "velto/multiplexers/pane_tracker.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

PaneFocus tmuxClient(const QString& client, const QString& pane, bool focused,
                     const QString& command = "zsh") {
    return {PaneSource::tmux, "work", client, pane, command, focused};
}

// Focus is fixed to true, so with several zellij clients it cannot decide between them.
PaneFocus zellijClient(const QString& client, const QString& pane, const QString& command) {
    return {PaneSource::zellij, "main", client, pane, command, true};
}

// One query after another; after each, the pane picked and the tracker's whole state.
struct Step {
    const char* name;
    QList<PaneFocus> panes;
    std::optional<PaneFocus> picked;
    std::optional<QString> activeKey;
};

void runSteps(const std::vector<Step>& steps) {
    PaneTracker tracker;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(tracker.pick(step.panes), step.picked);
        EXPECT_EQ(tracker.activeKey(), step.activeKey);
        // The expected memory is built from this step alone: a query replaces what was seen
        // before, and a client missing from it is forgotten.
        QHash<QString, PaneFocus> expectedSeen;
        for (const PaneFocus& pane : step.panes) {
            // QHash::insert would overwrite an earlier entry, but the first pane of a repeated key
            // has to stay.
            if (!expectedSeen.contains(pane.key()))
                expectedSeen.insert(pane.key(), pane);
        }
        EXPECT_EQ(tracker.lastSeen(), expectedSeen);
    }
}

TEST(PaneTracker, FollowsTheChangedClientWhileItHasTheFocus) {
    const PaneFocus a = tmuxClient("/dev/pts/1", "%1", false);
    const PaneFocus b = tmuxClient("/dev/pts/2", "%2", true);
    const PaneFocus aMoved = tmuxClient("/dev/pts/1", "%3", false);
    const PaneFocus aFocused = tmuxClient("/dev/pts/1", "%3", true);
    const PaneFocus bUnfocused = tmuxClient("/dev/pts/2", "%2", false);
    // The active client and the pick can differ. When A moves from %1 to %3 without focus, its key
    // becomes active, yet B is returned because it has the focus. The empty query later clears the
    // memory but not the active key, which is why an unchanged A then counts as new.
    runSteps({
        {"empty first query", {}, std::nullopt, std::nullopt},
        {"both new: the focused one becomes active", {a, b}, b, b.key()},
        {"nothing changed", {a, b}, b, b.key()},
        {"unfocused A changed: active, but B keeps the focus", {aMoved, b}, b, aMoved.key()},
        {"A gains the focus", {aFocused, bUnfocused}, aFocused, aFocused.key()},
        {"empty query keeps the active key", {}, std::nullopt, aFocused.key()},
        {"A comes back unchanged and counts as changed", {aFocused}, aFocused, aFocused.key()},
    });
}

TEST(PaneTracker, WithoutFocusFallsBackToTheActiveThenTheFirstPane) {
    const PaneFocus a = tmuxClient("/dev/pts/1", "%1", false);
    const PaneFocus b = tmuxClient("/dev/pts/2", "%2", false);
    const PaneFocus bMoved = tmuxClient("/dev/pts/2", "%4", false);
    const PaneFocus c = tmuxClient("/dev/pts/3", "%5", false);
    // In the fourth step the list order is reversed, so C is picked for being active and not for
    // being first. In the last step C is gone: A is returned, but the active key remains C's.
    runSteps({
        {"no focused pane: first changed becomes active", {a, b}, a, a.key()},
        {"B changed: B is active and returned", {a, bMoved}, bMoved, bMoved.key()},
        {"new client C becomes active", {c, a}, c, c.key()},
        {"nothing changed, active client present", {a, c}, c, c.key()},
        {"active client gone, nothing changed: first pane", {a}, a, c.key()},
    });
}

TEST(PaneTracker, ZellijClientsFollowTheLastChange) {
    const PaneFocus one = zellijClient("1", "terminal_1", "zsh");
    const PaneFocus two = zellijClient("2", "terminal_2", "zsh");
    const PaneFocus twoRunsVim = zellijClient("2", "terminal_2", "nvim");
    const PaneFocus oneMoved = zellijClient("1", "terminal_3", "zsh");
    // With both clients focused, the one that changed last wins and stays picked while nothing
    // changes.
    runSteps({
        {"both new: the first", {one, two}, one, one.key()},
        {"program changed in client 2", {one, twoRunsVim}, twoRunsVim, twoRunsVim.key()},
        {"no change keeps client 2", {one, twoRunsVim}, twoRunsVim, twoRunsVim.key()},
        {"client 1 moved pane", {oneMoved, twoRunsVim}, oneMoved, oneMoved.key()},
    });
}

TEST(PaneTracker, FirstPaneWinsWhenKeysRepeat) {
    PaneTracker tracker;
    const PaneFocus first = tmuxClient("/dev/pts/1", "%1", true, "vim");
    const PaneFocus second = tmuxClient("/dev/pts/1", "%2", true, "zsh");
    EXPECT_EQ(tracker.pick({first, second}), first);
    EXPECT_EQ(tracker.lastSeen().value(first.key()), first);
}

} // namespace
} // namespace velto
