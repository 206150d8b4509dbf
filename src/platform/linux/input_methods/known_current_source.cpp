/*
 * Answers from a cached id whether the current source composes, and keeps that id fresh through
 * asynchronous readings. A reading's reply passes through `answered` into `set` or `forget`, and
 * both raise `changes_`. Each reading carries the count from when it was sent, so a reply that
 * comes after a newer answer or change cannot overwrite it.
 */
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
    // Unknown gives true, but a known absence of any current source gives false.
    const bool composes = !known_ || this->composes(*known_);
    readAgain();
    return composes;
}

bool KnownCurrentSource::composes(const std::optional<QString>& id) const {
    // With the prefix "xkb:", an id "xkb:us" does not compose and "pinyin" does.
    return id && !id->startsWith(layoutPrefix_);
}

void KnownCurrentSource::readComposes(std::function<void(bool composes)> answer) {
    if (!calls_.isAnswering()) {
        answer(true);
        return;
    }
    QObject::connect(calls_.asyncCall(query_, readTimeoutMs), &QDBusPendingCallWatcher::finished, &answers_,
                     [this, change = changes_, answer = std::move(answer)](QDBusPendingCallWatcher* reading) {
                         const QDBusMessage reply = reading->reply();
                         const bool read = !isReadable(reply) || composes(idInReply_(reply));
                         // This has to be compared before `answered`, which itself raises
                         // `changes_`.
                         if (change == changes_) {
                             answered(reply);
                             answer(read);
                             return;
                         }
                         // A change told since the reading was sent may be newer than what it read: the
                         // source composes if either says so.
                         answer(read || !known_ || composes(*known_));
                     });
}

bool KnownCurrentSource::isReadable(const QDBusMessage& reply) const {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature_;
}

void KnownCurrentSource::answered(const QDBusMessage& reply) {
    if (isReadable(reply))
        set(idInReply_(reply));
    else
        forget();
}

void KnownCurrentSource::set(std::optional<QString> id) {
    // Raising the count first makes readings still on their way stale, so none replaces this id.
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
    // The flag stays set until `forget` clears it, which every accepted reply reaches, readable or
    // not; questions asked meanwhile share one call.
    if (reading_)
        return;
    reading_ = true;
    QObject::connect(calls_.asyncCall(query_, readTimeoutMs), &QDBusPendingCallWatcher::finished, &answers_,
                     [this, change = changes_](QDBusPendingCallWatcher* reading) {
                         // Sent at count 4 and answered at 5, a reading is dropped; `reading_` is
                         // left alone, as it may now stand for a newer one.
                         if (change != changes_)
                             return;
                         answered(reading->reply());
                     });
}

} // namespace velto
