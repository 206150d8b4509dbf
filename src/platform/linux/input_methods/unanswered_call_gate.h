#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>

#include <memory>

class QDBusPendingCallWatcher;

namespace velto {

// Calls to a program on a bus from the main thread, each with a short deadline, that do not wait again on a
// program that left one unanswered (a stopped or hung framework): until it answers again, every call that
// waits fails at once while a probe waits for it in the background. A late answer is dropped by the bus
// library. An answer of another type than the call expects is a failed call too: another program may own
// the framework's name, and reading its answer as the expected type would crash the bus library.
class UnansweredCallGate final {
public:
    // `probe` is a call the program answers at once while it is well.
    UnansweredCallGate(QDBusConnection bus, QDBusMessage probe);
    ~UnansweredCallGate();
    UnansweredCallGate(const UnansweredCallGate&) = delete;
    UnansweredCallGate& operator=(const UnansweredCallGate&) = delete;

    // The reply to `message`, or an error when no answer came within `timeoutMs`, the program has not
    // answered since a call that got none, or the answer's arguments are not of the D-Bus type `signature`
    // (reported once per method).
    QDBusMessage call(const QDBusMessage& message, int timeoutMs, const QString& signature);
    // Sends `message` without waiting, also while the program is not answering, so that the program takes
    // it after the calls sent before it once it goes on. A call that gets no answer within `timeoutMs` makes
    // the calls that wait fail at once from then on, as one of call() does. The watcher, the call's only one
    // (a watcher made for a call that has already finished may never hear of it), is the gate's and goes
    // once it has told that the call finished.
    QDBusPendingCallWatcher* asyncCall(const QDBusMessage& message, int timeoutMs);
    // False from a call that got no answer until the program answers again.
    bool isAnswering() const { return !probing_; }
    // `reply`, the answer to `message` (one sent without waiting too), as an error unless its arguments are
    // of the D-Bus type `signature` (reported once per method).
    QDBusMessage checked(const QDBusMessage& message, QDBusMessage reply, const QString& signature);

private:
    void unanswered(const QString& service);
    void startProbe();

    QDBusConnection bus_;
    QDBusMessage probe_;
    // Set while the program is not answering.
    std::unique_ptr<QDBusPendingCallWatcher> probing_;
    // The methods whose answer was of a wrong type, each reported once.
    QSet<QString> wrongTypes_;
    // Holds the watchers of the calls sent without waiting; they go with the gate.
    QObject sent_;
};

} // namespace velto
