#include "platform/linux/input_methods/known_current_source.h"

#include "platform/linux/input_methods/unanswered_call_gate.h"

#include <QDBusPendingCallWatcher>

namespace velto {
namespace {

// The reading waits no longer than a call on the main thread would.
constexpr int readTimeoutMs = 1000;

} // namespace

KnownCurrentSource::KnownCurrentSource(UnansweredCallGate& calls, QDBusMessage query, QString signature,
                                       IdInReply idInReply, QString layoutPrefix)
    : calls_(calls)
    , query_(std::move(query))
    , signature_(std::move(signature))
    , idInReply_(std::move(idInReply))
    , layoutPrefix_(std::move(layoutPrefix)) {
}

bool KnownCurrentSource::composes() {
    const bool composes = !known_ || (*known_ && !(*known_)->startsWith(layoutPrefix_));
    readAgain();
    return composes;
}

void KnownCurrentSource::answered(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature_)
        set(idInReply_(reply));
    else
        forget();
}

void KnownCurrentSource::set(std::optional<QString> id) {
    forget();
    known_ = std::move(id);
}

void KnownCurrentSource::changed() {
    forget();
    readAgain();
}

void KnownCurrentSource::forget() {
    ++changes_;
    reading_ = false;
    known_.reset();
}

void KnownCurrentSource::readAgain() {
    if (reading_)
        return;
    reading_ = true;
    QObject::connect(calls_.asyncCall(query_, readTimeoutMs), &QDBusPendingCallWatcher::finished, &answers_,
                     [this, change = changes_](QDBusPendingCallWatcher* reading) {
                         if (change != changes_)
                             return;
                         answered(reading->reply());
                     });
}

} // namespace velto
