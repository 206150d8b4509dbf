/*
 * Ties each group of awaited answers to the generation current when `await` was called. `begin`
 * and `end` both move the generation on, so late answers find a different number and do nothing.
 */
#include "platform/linux/input_methods/pending_selection.h"

#include <QDBusPendingCallWatcher>

#include <memory>
#include <utility>

namespace velto {

PendingSelection::~PendingSelection() {
    end(SelectionResult::failed);
}

void PendingSelection::begin(SelectionDone done) {
    end(SelectionResult::overtaken);
    done_ = std::move(done);
}

void PendingSelection::await(const QList<QDBusPendingCallWatcher*>& answers, Answered answered) {
    const std::uint64_t selection = generation_;
    QList<QDBusPendingCall> calls;
    for (const QDBusPendingCallWatcher* answer : answers)
        calls << *answer;
    // The handlers share this count: with two answers, the first leaves 1 and returns, the second
    // reaches 0 and hands over. An empty list never calls `answered`.
    const auto remaining = std::make_shared<qsizetype>(answers.size());
    const auto handOver = std::make_shared<Answered>(std::move(answered));
    for (QDBusPendingCallWatcher* answer : answers) {
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, &receiver_,
                         [this, selection, remaining, handOver, calls] {
                             if (--*remaining > 0 || selection != generation_)
                                 return;
                             (*handOver)(calls);
                         });
    }
}

void PendingSelection::end(SelectionResult result) {
    ++generation_;
    // `done_` is emptied before the call, so a handler may begin another selection.
    if (SelectionDone done = std::exchange(done_, nullptr))
        done(result);
}

} // namespace velto
