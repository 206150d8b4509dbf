#pragma once

#include "platform/input_sources.h"

#include <QDBusPendingCall>
#include <QList>
#include <QObject>

class QDBusPendingCallWatcher;

#include <cstdint>
#include <functional>

namespace velto {

// The one selection a framework has under way: whom to tell how it ends, and the answers it waits for. A
// selection begun later overtakes it, and from then on its answers are not looked at.
class PendingSelection final {
public:
    using Answered = std::function<void(const QList<QDBusPendingCall>& calls)>;

    PendingSelection() = default;
    // A selection still under way is told it failed: the framework that was to answer it is gone.
    ~PendingSelection();
    PendingSelection(const PendingSelection&) = delete;
    PendingSelection& operator=(const PendingSelection&) = delete;

    // Begins a selection that ends with `done`; the one under way, if any, is told it was overtaken.
    void begin(SelectionDone done);
    // Hands the calls that `answers` watch to `answered` once each has its answer or its deadline has
    // passed, provided that the selection under way now is still under way then.
    void await(const QList<QDBusPendingCallWatcher*>& answers, Answered answered);
    // Whether a selection was begun and not yet told how it ended.
    bool isUnderWay() const { return static_cast<bool>(done_); }
    // Tells the selection under way how it ended; nothing when none is.
    void end(SelectionResult result);

private:
    SelectionDone done_;
    // Counts the selections begun and ended, so that an answer knows whether its selection is still under
    // way.
    std::uint64_t generation_ = 0;
    // Receives the answers while the selection's owner lives.
    QObject receiver_;
};

} // namespace velto
