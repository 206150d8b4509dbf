/*
 * Passes D-Bus calls to one program and stops blocking on it after a call times out. A timeout in
 * the waiting or the asynchronous path leads to unanswered(), which sets probing_ by sending the
 * probe. While probing_ is set, call() returns an error without touching the bus, and asyncCall()
 * still sends. The probe's answer clears probing_ from the event loop, so the gate reopens only
 * when that loop runs.
 */
#include "platform/linux/input_methods/unanswered_call_gate.h"

#include "platform/linux/input_methods/input_sources_logging.h"

#include <QDBusError>
#include <QDBusPendingCallWatcher>

namespace velto {
namespace {

// Other errors, such as an unknown method, come back as answers and leave the gate open.
bool isUnanswered(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
}

} // namespace

UnansweredCallGate::UnansweredCallGate(QDBusConnection bus, QDBusMessage probe)
    : bus_(std::move(bus))
    , probe_(std::move(probe)) {
}

UnansweredCallGate::~UnansweredCallGate() = default;

QDBusMessage UnansweredCallGate::call(const QDBusMessage& message, int timeoutMs, const QString& signature) {
    if (probing_)
        return message.createErrorReply(
            QDBusError::NoReply,
            QStringLiteral("%1 has not answered since a call it left unanswered").arg(message.service()));
    QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs);
    if (isUnanswered(QDBusError(reply)))
        unanswered(message.service());
    return checked(message, std::move(reply), signature);
}

QDBusMessage UnansweredCallGate::checked(const QDBusMessage& message, QDBusMessage reply,
                                         const QString& signature) {
    // An error reply passes through unchanged, since its own signature says nothing about the
    // method. A reply "as" where "s" is expected becomes an InvalidSignature error, which
    // isUnanswered() does not count, so the gate stays open.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() == signature)
        return reply;
    const QString method = message.interface() + u'.' + message.member();
    if (!wrongTypes_.contains(method)) {
        wrongTypes_.insert(method);
        qCWarning(lcInputSources).noquote()
            << QStringLiteral("%1 answered %2 with the type \"%3\" instead of \"%4\"; the answer is not read")
                   .arg(message.service(), method, reply.signature(), signature);
    }
    return message.createErrorReply(
        QDBusError::InvalidSignature,
        QStringLiteral("%1 answered %2 with another type").arg(message.service(), method));
}

QDBusPendingCallWatcher* UnansweredCallGate::asyncCall(const QDBusMessage& message, int timeoutMs) {
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, timeoutMs), &sent_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &sent_,
                     [this, service = message.service()](QDBusPendingCallWatcher* answer) {
                         // The watcher is still sending the signal that brought this answer.
                         answer->deleteLater();
                         // Several calls may be under way when the program stops; the first to
                         // time out starts the probe, and the later ones must not replace it.
                         if (isUnanswered(answer->error()) && !probing_)
                             unanswered(service);
                     });
    return watcher;
}

void UnansweredCallGate::unanswered(const QString& service) {
    qCWarning(lcInputSources).noquote()
        << service << "did not answer in time; calls to it fail at once until it answers again";
    startProbe();
}

void UnansweredCallGate::startProbe() {
    // Without a deadline of its own the probe waits the bus library's default, then asks again.
    probing_ = std::make_unique<QDBusPendingCallWatcher>(bus_.asyncCall(probe_));
    // A probe that timed out is followed by a new one, so one probe is under way until an answer
    // comes. An error reply of another kind ends the probing too. Ownership is released before
    // startProbe() assigns probing_, because the assignment would otherwise delete the watcher
    // inside its own signal.
    QObject::connect(probing_.get(), &QDBusPendingCallWatcher::finished,
                     [this](QDBusPendingCallWatcher* probe) {
                         // The watcher is still sending the signal that brought this answer.
                         probing_.release()->deleteLater();
                         if (isUnanswered(probe->error())) {
                             startProbe();
                             return;
                         }
                         qCInfo(lcInputSources).noquote() << probe_.service() << "answers again";
                     });
}

} // namespace velto
