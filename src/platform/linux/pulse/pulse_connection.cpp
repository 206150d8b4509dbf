/*
 * Runs a libpulse context on a thread of its own and lets other threads wait for its answers.
 * Opening builds the loop and the context, starts the thread and waits for the context to settle.
 * From then on a caller takes the lock, starts an operation and sleeps in waitWhile or finish
 * until a callback signals the loop. PulseStream detaches its callbacks before letting a stream
 * go, so streams must be dropped before their connection.
 */
#include "platform/linux/pulse/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace velto {

std::unique_ptr<PulseConnection> PulseConnection::open(QString* error) {
    // Owned from the start, so each early return runs the destructor, which releases just the
    // parts made so far.
    std::unique_ptr<PulseConnection> connection(new PulseConnection);
    auto fail = [&](int code) {
        if (error)
            *error = QString::fromUtf8(pa_strerror(code));
        return nullptr;
    };
    // The library's words ("Connection refused") name no server: the reason a user can act on is that none
    // answered.
    auto unanswered = [&](int code) {
        if (error)
            *error =
                QStringLiteral("no audio server answered (%1)").arg(QString::fromUtf8(pa_strerror(code)));
        return nullptr;
    };
    connection->loop_ = pa_threaded_mainloop_new();
    if (!connection->loop_)
        return fail(PA_ERR_INTERNAL);
    connection->context_ = pa_context_new(pa_threaded_mainloop_get_api(connection->loop_), "Velto");
    if (!connection->context_)
        return fail(PA_ERR_INTERNAL);
    pa_context_set_state_callback(connection->context_, &PulseConnection::wake, connection.get());
    // Starting a server of our own would leave a stray daemon behind on a desktop that runs none.
    if (pa_context_connect(connection->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return unanswered(pa_context_errno(connection->context_));
    if (pa_threaded_mainloop_start(connection->loop_) < 0)
        return fail(PA_ERR_INTERNAL);
    connection->running_ = true;

    // Declared after the connection, so a failed return unlocks before the destructor stops the
    // thread.
    const Locked locked = connection->lock();
    connection->waitWhile([&] {
        const pa_context_state_t state = pa_context_get_state(connection->context_);
        return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
    });
    if (pa_context_get_state(connection->context_) != PA_CONTEXT_READY)
        return unanswered(pa_context_errno(connection->context_));
    return connection;
}

PulseConnection::~PulseConnection() {
    // Stopping joins the thread, so the rest needs no lock. The caller must not hold the lock here
    // or be on the loop's thread.
    if (running_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        // Disconnecting changes the context's state, which would otherwise call wake on an object
        // being destroyed.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

PulseConnection::Locked::Locked(pa_threaded_mainloop* loop)
    : loop_(loop) {
    pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Locked::~Locked() {
    pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::waitWhile(const std::function<bool()>& pending) const {
    // The wait releases the lock while asleep and holds it again on return. One signal wakes all
    // waiters, whatever it was for, so the condition is tested anew each time.
    while (pending())
        pa_threaded_mainloop_wait(loop_);
}

bool PulseConnection::finish(pa_operation* operation) const {
    if (!operation)
        return false;
    // A connection that fails cancels its operations, so this cannot wait forever.
    waitWhile([operation] { return pa_operation_get_state(operation) == PA_OPERATION_RUNNING; });
    pa_operation_unref(operation);
    return true;
}

QString PulseConnection::lastError() const {
    return QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
}

void PulseConnection::wake(pa_context*, void* connection) {
    static_cast<const PulseConnection*>(connection)->wake();
}

void PulseConnection::wakeForStream(pa_stream*, void* connection) {
    static_cast<const PulseConnection*>(connection)->wake();
}

void PulseConnection::wake() const {
    pa_threaded_mainloop_signal(loop_, 0);
}

// Takes over the caller's reference to `stream`. The lock is needed whenever a stream is held;
// with none, nothing in libpulse is called.
void PulseStream::reset(pa_stream* stream) {
    if (stream_) {
        // No callback may reach the stream's owner once it has let go.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        if (pa_stream_get_state(stream_) == PA_STREAM_READY ||
            pa_stream_get_state(stream_) == PA_STREAM_CREATING)
            pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    stream_ = stream;
}

} // namespace velto
