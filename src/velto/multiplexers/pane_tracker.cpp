/*
 * Compares each query's panes with those of the previous query to tell which client the user last
 * acted in. That client's key outlives the query, so it stays the choice while nothing changes.
 */
#include "velto/multiplexers/pane_tracker.h"

namespace velto {

std::optional<PaneFocus> PaneTracker::pick(const QList<PaneFocus>& panes) {
    QList<PaneFocus> changed;
    // Must run before lastSeen_ is replaced below. A client with no earlier entry counts as
    // changed, so on the first call all panes do.
    for (const PaneFocus& pane : panes) {
        const auto seen = lastSeen_.constFind(pane.key());
        if (seen == lastSeen_.cend() || *seen != pane)
            changed << pane;
    }

    QHash<QString, PaneFocus> seen;
    for (const PaneFocus& pane : panes) {
        if (!seen.contains(pane.key()))
            seen.insert(pane.key(), pane);
    }
    // Clients missing from this query are forgotten, so one that returns counts as changed again.
    lastSeen_ = std::move(seen);

    if (!changed.isEmpty()) {
        const auto focused =
            std::find_if(changed.cbegin(), changed.cend(), [](const PaneFocus& p) { return p.focused; });
        activeKey_ = (focused != changed.cend() ? *focused : changed.first()).key();
    }
    if (panes.isEmpty())
        return std::nullopt;

    std::optional<PaneFocus> active;
    if (activeKey_) {
        const auto match = std::find_if(panes.cbegin(), panes.cend(),
                                        [&](const PaneFocus& p) { return p.key() == *activeKey_; });
        if (match != panes.cend())
            active = *match;
    }
    // Focus outranks recent change: an unfocused active client yields to the first focused pane,
    // and is chosen only when no pane has focus.
    if (active && active->focused)
        return active;
    const auto focused =
        std::find_if(panes.cbegin(), panes.cend(), [](const PaneFocus& p) { return p.focused; });
    if (focused != panes.cend())
        return *focused;
    return active ? active : panes.first();
}

} // namespace velto
