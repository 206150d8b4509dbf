#pragma once

#include <QString>

#include <functional>
#include <memory>

struct pa_context;
struct pa_operation;
struct pa_stream;
struct pa_threaded_mainloop;

namespace velto {

// A connection to the user's audio server (PulseAudio, or PipeWire's pulse server) with a thread of its own
// that runs libpulse's loop. Calls into libpulse are made with the loop locked; libpulse's callbacks run on
// the loop's thread with it locked, and wake a waiting caller through `wake`.
class PulseConnection final {
public:
    // Connects to the server that PULSE_SERVER or the client configuration names, else the user's own, and
    // never starts one. Nothing when no server accepts the connection; `error` then says why.
    static std::unique_ptr<PulseConnection> open(QString* error = nullptr);
    // Stops the loop's thread and disconnects.
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return context_; }

    // Holds the loop's lock for a scope.
    class Locked final {
    public:
        explicit Locked(pa_threaded_mainloop* loop);
        ~Locked();
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };
    [[nodiscard]] Locked lock() const { return Locked(loop_); }

    // With the lock held: sleeps until a callback wakes it, for as long as `pending` holds.
    void waitWhile(const std::function<bool()>& pending) const;
    // With the lock held: waits until `operation` has run its callback or been cancelled, then releases it.
    // False when there was no operation to wait for.
    bool finish(pa_operation* operation) const;
    // The server's latest error, in libpulse's words.
    QString lastError() const;

    // The callback to hand libpulse, with the connection as its user data, where a waiter only has to look
    // again.
    static void wake(pa_context* context, void* connection);
    static void wakeForStream(pa_stream* stream, void* connection);
    void wake() const;

private:
    PulseConnection() = default;

    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool running_ = false;
};

// Owns one stream reference: disconnects and releases it on destruction (call with the loop locked).
class PulseStream final {
public:
    explicit PulseStream(pa_stream* stream = nullptr)
        : stream_(stream) {}
    ~PulseStream() { reset(); }
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    pa_stream* get() const { return stream_; }
    void reset(pa_stream* stream = nullptr);

private:
    pa_stream* stream_;
};

} // namespace velto
