#pragma once

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>

class QDBusPendingCallWatcher;

namespace velto {

// Calls to a program on a bus from the main thread, each with a short deadline, that do not wait again on a
// program that left one unanswered (a stopped or hung framework): until it answers again, every call fails
// at once while a probe waits for it in the background. A late answer is dropped by the bus library.
class UnansweredCallGate final {
public:
    // `probe` is a call the program answers at once while it is well.
    UnansweredCallGate(QDBusConnection bus, QDBusMessage probe);
    ~UnansweredCallGate();
    UnansweredCallGate(const UnansweredCallGate&) = delete;
    UnansweredCallGate& operator=(const UnansweredCallGate&) = delete;

    // The reply to `message`, or an error when no answer came within `timeoutMs` or the program has not
    // answered since a call that got none.
    QDBusMessage call(const QDBusMessage& message, int timeoutMs);

private:
    void startProbe();

    QDBusConnection bus_;
    QDBusMessage probe_;
    // Set while the program is not answering.
    std::unique_ptr<QDBusPendingCallWatcher> probing_;
};

} // namespace velto
