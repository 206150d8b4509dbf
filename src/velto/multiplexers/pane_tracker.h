#pragma once

#include "velto/multiplexers/multiplexer.h"

#include <QHash>
#include <QList>

namespace velto {

// Chooses, among all panes reported at one moment, the one the user is acting in: the client whose pane or
// program changed last, as long as it has the keyboard focus. Used on the main thread only.
class PaneTracker final {
public:
    // Updates the tracker with one query's panes (in the order the integrations gave them) and gives the
    // chosen pane; nothing for an empty list.
    std::optional<PaneFocus> pick(const QList<PaneFocus>& panes);

    // The pane last reported for each client, by PaneFocus::key().
    const QHash<QString, PaneFocus>& lastSeen() const { return lastSeen_; }
    // The key of the client the user was last seen acting in; never cleared once set.
    const std::optional<QString>& activeKey() const { return activeKey_; }

private:
    QHash<QString, PaneFocus> lastSeen_;
    std::optional<QString> activeKey_;
};

} // namespace velto
