/*
 * Records from the server's default source and plays samples to its default sink. Opening a
 * capture asks for the source's name, then its layout, and hands the connection to the capture,
 * whose loop thread gathers incoming bytes into buffers of one size for the handler. Playback runs
 * the other way: the loop's thread writes as the server asks, drains, and reports one end. Both
 * classes share their state with that thread, so start, stop, interruption and the destructors
 * take the connection's lock, and it is released again before the connection is destroyed.
 */
#include "platform/linux/pulse/pulse_audio_devices.h"

#include "platform/linux/pulse/pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace velto {
namespace {

constexpr pa_usec_t playbackLatencyUs = 200 * 1000;

// A rate or channel count out of range becomes 0 rather than being cut to a narrower type, so
// pa_sample_spec_valid rejects it: 300 channels would otherwise turn into 44 in eight bits.
pa_sample_spec sampleSpecOf(const AudioFormat& format) {
    pa_sample_spec sampleSpec{};
    sampleSpec.format = format.sample == AudioFormat::Sample::int16 ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
    sampleSpec.rate = format.sampleRate > 0 && format.sampleRate <= PA_RATE_MAX
                          ? static_cast<uint32_t>(format.sampleRate)
                          : 0;
    sampleSpec.channels = format.channels > 0 && static_cast<unsigned>(format.channels) <= PA_CHANNELS_MAX
                              ? static_cast<uint8_t>(format.channels)
                              : 0;
    return sampleSpec;
}

// The name of the server's default source; empty when it names none.
std::string defaultSourceName(const PulseConnection& connection) {
    std::string name;
    auto onInfo = [](pa_context*, const pa_server_info* info, void* userData) {
        auto* answer = static_cast<std::pair<const PulseConnection*, std::string*>*>(userData);
        if (info && info->default_source_name)
            *answer->second = info->default_source_name;
        answer->first->wake();
    };
    // The callback writes through pointers to these locals, which is sound because finish returns
    // only when the operation is no longer running. The caller holds the loop's lock.
    std::pair<const PulseConnection*, std::string*> answer{&connection, &name};
    connection.finish(pa_context_get_server_info(connection.context(), onInfo, &answer));
    return name;
}

struct SourceLayout {
    pa_sample_spec sampleSpec{};
    pa_channel_map channels{};
};

// The sample layout of the source called `name`; nothing when the server knows no such source.
std::optional<SourceLayout> sourceLayout(const PulseConnection& connection, const std::string& name) {
    struct Answer {
        const PulseConnection* connection;
        std::optional<SourceLayout> layout;
    } answer{&connection, std::nullopt};
    auto onInfo = [](pa_context*, const pa_source_info* info, int, void* userData) {
        auto* answer = static_cast<Answer*>(userData);
        // Called once per source and once more at the end of the list, without one.
        if (info)
            answer->layout = SourceLayout{info->sample_spec, info->channel_map};
        answer->connection->wake();
    };
    connection.finish(
        pa_context_get_source_info_by_name(connection.context(), name.c_str(), onInfo, &answer));
    return answer.layout;
}

// One recording of the default source, on the connection's own loop thread.
class PulseCapture final : public AudioCapture {
public:
    // Any source format other than 16-bit little-endian is recorded as floats, which the server
    // converts to.
    PulseCapture(std::unique_ptr<PulseConnection> connection, std::string source, const SourceLayout& layout)
        : connection_(std::move(connection))
        , source_(std::move(source))
        , channels_(layout.channels) {
        format_.sampleRate = layout.sampleSpec.rate;
        format_.channels = layout.sampleSpec.channels;
        format_.sample = layout.sampleSpec.format == PA_SAMPLE_S16LE ? AudioFormat::Sample::int16
                                                                     : AudioFormat::Sample::float32;
        // This reservation sets the buffer size: start and append read it back as
        // pending_.capacity(), so pending_ must not grow past it or be replaced by another vector.
        pending_.reserve(framesPerBuffer * static_cast<std::size_t>(format_.bytesPerFrame()));
    }

    ~PulseCapture() override {
        // The lock lasts for this body only. The members go afterwards, when stream_ is already
        // empty and needs no lock, and the connection can stop its thread, which it may not do
        // while the lock is held.
        const PulseConnection::Locked locked = connection_->lock();
        stream_.reset();
    }

    AudioFormat format() const override { return format_; }

    std::optional<QString> start(BufferHandler onBuffer) override {
        const PulseConnection::Locked locked = connection_->lock();
        stream_.reset();
        onBuffer_ = std::move(onBuffer);
        const pa_sample_spec sampleSpec = sampleSpecOf(format_);
        // The source's own channel map keeps its speaker order, but a map that is invalid or
        // counts other channels than the sample spec would make the stream's creation fail. Null
        // leaves the choice to libpulse's default map.
        const bool sameChannels =
            pa_channel_map_valid(&channels_) && channels_.channels == sampleSpec.channels;
        stream_.reset(pa_stream_new(connection_->context(), "Recording", &sampleSpec,
                                    sameChannels ? &channels_ : nullptr));
        if (!stream_.get())
            return connection_->lastError();
        pa_stream_set_state_callback(stream_.get(), &PulseConnection::wakeForStream, connection_.get());
        pa_stream_set_read_callback(stream_.get(), &PulseCapture::onReadable, this);
        // The server sends a buffer's worth at a time rather than many small pieces.
        pa_buffer_attr attributes{};
        // The largest 32-bit value asks the server for its own maximum.
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(pending_.capacity());
        if (pa_stream_connect_record(stream_.get(), source_.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY) <
            0) {
            // The text is taken before the stream is dropped, since later calls into libpulse can
            // replace the context's error code.
            const QString error = connection_->lastError();
            stream_.reset();
            return error;
        }
        // The wait gives up the lock while it sleeps, so the loop's thread can move the stream on
        // to ready or failed; the state callback set above ends the sleep.
        connection_->waitWhile([this] { return pa_stream_get_state(stream_.get()) == PA_STREAM_CREATING; });
        if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY) {
            const QString error = connection_->lastError();
            stream_.reset();
            return error;
        }
        return std::nullopt;
    }

    // Dropping the stream first ensures that no read callback adds to pending_ while it is copied.
    // What is returned is the tail shorter than one buffer, since append hands on and empties a
    // full one; it may be empty.
    QByteArray stop() override {
        const PulseConnection::Locked locked = connection_->lock();
        stream_.reset();
        QByteArray rest(reinterpret_cast<const char*>(pending_.data()),
                        static_cast<qsizetype>(pending_.size()));
        pending_.clear();
        return rest;
    }

    std::optional<QString> interruption() const override {
        const PulseConnection::Locked locked = connection_->lock();
        // A server that went away fails the stream along with the connection.
        if (!stream_.get() || PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get())))
            return std::nullopt;
        return connection_->lastError();
    }

private:
    // On the loop's thread, with the loop locked.
    static void onReadable(pa_stream* stream, size_t, void* capture) {
        static_cast<PulseCapture*>(capture)->takeAvailable(stream);
    }

    void takeAvailable(pa_stream* stream) {
        // On an error the readable size is the largest size_t, which also passes this test; the
        // peek then fails and ends the loop.
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t size = 0;
            if (pa_stream_peek(stream, &data, &size) < 0 || size == 0)
                return;
            // A hole in the recording (no data with a size) is heard as silence.
            append(static_cast<const std::byte*>(data), size);
            // A peek does not advance the stream: without the drop the same fragment would come
            // back on the next pass. The drop applies to holes too, but not to an empty peek,
            // which has nothing to drop.
            pa_stream_drop(stream);
        }
    }

    // Cuts fragments of any length into full buffers. With a buffer of 4096 bytes and 3000
    // pending, a fragment of 3000 gives 1096 to complete the buffer, which is handed on, and
    // leaves 1904 pending. The handler runs on the loop's thread with the lock held, so a slow one
    // holds up the connection.
    void append(const std::byte* data, std::size_t size) {
        const std::size_t bufferBytes = pending_.capacity();
        while (size > 0) {
            const std::size_t taken = std::min(size, bufferBytes - pending_.size());
            if (data) {
                pending_.insert(pending_.end(), data, data + taken);
                data += taken;
            } else {
                pending_.resize(pending_.size() + taken, std::byte{0});
            }
            size -= taken;
            if (pending_.size() == bufferBytes) {
                if (onBuffer_)
                    onBuffer_(AudioBuffer{format_, pending_});
                pending_.clear();
            }
        }
    }

    // Declared first so that it is destroyed last, after the stream that belongs to its context.
    std::unique_ptr<PulseConnection> connection_;
    std::string source_;
    pa_channel_map channels_;
    AudioFormat format_;
    PulseStream stream_;
    BufferHandler onBuffer_;
    // Frames received since the last buffer handed on; its capacity is one buffer.
    std::vector<std::byte> pending_;
};

// One playback on its own connection: the loop's thread writes the samples as the server asks for them,
// then drains the stream and reports the end, unless the playback has been stopped by then.
class PulsePlayback final : public AudioPlayback {
public:
    PulsePlayback(std::unique_ptr<PulseConnection> connection, const QByteArray& samples,
                  AudioDevices::PlaybackEnd onEnd)
        : connection_(std::move(connection))
        , samples_(samples)
        , onEnd_(std::move(onEnd)) {}

    ~PulsePlayback() override {
        const PulseConnection::Locked locked = connection_->lock();
        // Clearing the handler under the lock means no end is reported once destruction has begun.
        // The drain is cancelled before its reference is released, as its callback would otherwise
        // still point at this object.
        onEnd_ = nullptr;
        if (draining_)
            pa_operation_cancel(draining_);
        releaseDrain();
        stream_.reset();
    }

    std::optional<QString> start(const pa_sample_spec& sampleSpec) {
        const PulseConnection::Locked locked = connection_->lock();
        stream_.reset(pa_stream_new(connection_->context(), "Playback", &sampleSpec, nullptr));
        if (!stream_.get())
            return connection_->lastError();
        pa_stream_set_state_callback(stream_.get(), &PulsePlayback::onStateChanged, this);
        pa_stream_set_write_callback(stream_.get(), &PulsePlayback::onWritable, this);
        // A short buffer: the server's default of two seconds may hold up the end of the sound by as much again.
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<uint32_t>(-1);
        // The target length is in bytes: 200 ms of 16-bit stereo at 48000 Hz is 9600 frames of 4
        // bytes, so 38400.
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(playbackLatencyUs, &sampleSpec));
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(-1);
        if (pa_stream_connect_playback(stream_.get(), nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                       nullptr) < 0)
            return connection_->lastError();
        connection_->waitWhile([this] { return pa_stream_get_state(stream_.get()) == PA_STREAM_CREATING; });
        if (pa_stream_get_state(stream_.get()) != PA_STREAM_READY)
            return connection_->lastError();
        // Set only once the stream is ready, so a failure while connecting is returned from here
        // and not passed to the end handler as well.
        started_ = true;
        return std::nullopt;
    }

private:
    // The callbacks run on the loop's thread with the loop locked.
    static void onStateChanged(pa_stream* stream, void* playback) {
        auto* self = static_cast<PulsePlayback*>(playback);
        self->connection_->wake();
        // Stopping a playback does not come through here as a termination, because PulseStream
        // removes the callbacks before it disconnects.
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED || pa_stream_get_state(stream) == PA_STREAM_TERMINATED)
            self->end(self->connection_->lastError());
    }

    static void onWritable(pa_stream* stream, size_t writable, void* playback) {
        static_cast<PulsePlayback*>(playback)->write(stream, writable);
    }

    // Writes no more than the server asked for. With 100000 bytes of samples and requests of
    // 38400, the writes are 38400, 38400 and 23200, and the last one leads straight to the drain.
    // Empty samples skip the write and drain at once.
    void write(pa_stream* stream, size_t writable) {
        const auto remaining = static_cast<std::size_t>(samples_.size()) - written_;
        const std::size_t size = std::min(remaining, writable);
        if (size > 0) {
            // With no free callback given, libpulse copies the bytes, and offset 0 with a relative
            // seek appends them to what was written before.
            if (pa_stream_write(stream, samples_.constData() + written_, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                end(connection_->lastError());
                return;
            }
            written_ += size;
        }
        if (written_ == static_cast<std::size_t>(samples_.size()) && !draining_ && !drainAsked_) {
            // Stays set after the drain has finished and draining_ is null again, so a later
            // request from the server does not start a second drain.
            drainAsked_ = true;
            draining_ = pa_stream_drain(stream, &PulsePlayback::onDrained, this);
            if (!draining_)
                end(connection_->lastError());
        }
    }

    static void onDrained(pa_stream*, int success, void* playback) {
        auto* self = static_cast<PulsePlayback*>(playback);
        self->releaseDrain();
        if (success)
            self->end(std::nullopt);
        else
            self->end(self->connection_->lastError());
    }

    void releaseDrain() {
        if (draining_)
            pa_operation_unref(std::exchange(draining_, nullptr));
    }

    // Reports the end once, and only of a playback that started.
    void end(const std::optional<QString>& error) {
        if (!started_)
            return;
        // Taking the handler out leaves an empty one behind, so a stream that fails after its
        // drain was reported has nothing left to call. The handler runs on the loop's thread with
        // the lock held.
        if (AudioDevices::PlaybackEnd onEnd = std::exchange(onEnd_, nullptr))
            onEnd(error);
    }

    std::unique_ptr<PulseConnection> connection_;
    const QByteArray samples_;
    AudioDevices::PlaybackEnd onEnd_;
    PulseStream stream_;
    std::size_t written_ = 0;
    bool drainAsked_ = false;
    pa_operation* draining_ = nullptr;
    bool started_ = false;
};

} // namespace

std::unique_ptr<AudioCapture> PulseAudioDevices::openDefaultInput() {
    std::unique_ptr<PulseConnection> connection = PulseConnection::open();
    if (!connection)
        return nullptr;
    std::string source;
    std::optional<SourceLayout> layout;
    {
        // This scope ends the lock before the return below can destroy the connection, whose
        // thread must be stopped unlocked.
        const PulseConnection::Locked locked = connection->lock();
        source = defaultSourceName(*connection);
        if (!source.empty())
            layout = sourceLayout(*connection, source);
    }
    if (!layout || layout->sampleSpec.rate == 0 || layout->sampleSpec.channels == 0)
        return nullptr;
    return std::make_unique<PulseCapture>(std::move(connection), std::move(source), *layout);
}

std::unique_ptr<AudioPlayback> PulseAudioDevices::startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                               PlaybackEnd onEnd, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    QString reason;
    std::unique_ptr<PulseConnection> connection = PulseConnection::open(&reason);
    if (!connection)
        return fail(reason);
    const pa_sample_spec sampleSpec = sampleSpecOf(format);
    // Catches the zeros that sampleSpecOf puts in for an unusable rate or channel count, before a
    // stream is made.
    if (!pa_sample_spec_valid(&sampleSpec))
        return fail(QString::fromUtf8(pa_strerror(PA_ERR_INVALID)));
    auto playback = std::make_unique<PulsePlayback>(std::move(connection), samples, std::move(onEnd));
    // A refused playback is destroyed on return, and its end handler is not called: the reason
    // goes out through `error` alone.
    if (const std::optional<QString> refused = playback->start(sampleSpec))
        return fail(*refused);
    return playback;
}

std::optional<QString> PulseAudioDevices::play(const QByteArray& samples, const AudioFormat& format) {
    std::promise<std::optional<QString>> ended;
    QString error;
    // Declared after the promise and so destroyed before it. Its destructor waits for the lock,
    // which the loop's thread holds until the handler has returned from set_value, so the promise
    // outlives that call. The value is set at most once because end gives up its handler.
    const std::unique_ptr<AudioPlayback> playback = startPlaying(
        samples, format, [&ended](const std::optional<QString>& outcome) { ended.set_value(outcome); }, &error);
    if (!playback)
        return error;
    return ended.get_future().get();
}

} // namespace velto
