#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace velto {

// How the samples of an audio stream are laid out: interleaved frames of `channels` samples, each a
// little-endian signed 16-bit integer or a 32-bit float in the range -1 to 1.
struct AudioFormat {
    enum class Sample { int16, float32 };

    double sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::int16;

    int bytesPerFrame() const { return channels * (sample == Sample::int16 ? 2 : 4); }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// A run of whole frames in a known format; the bytes belong to the caller and live only during the call it is
// handed to.
struct AudioBuffer {
    AudioFormat format;
    std::span<const std::byte> bytes;

    std::size_t frames() const { return bytes.size() / static_cast<std::size_t>(format.bytesPerFrame()); }
};

// One recording of an audio input, opened but not yet started. Destroying it stops the recording and drops
// what it had not yet handed on.
class AudioCapture {
public:
    // The frames handed to `start`'s handler at a time, the last piece of a recording aside.
    static constexpr std::size_t framesPerBuffer = 4096;

    using BufferHandler = std::function<void(const AudioBuffer& buffer)>;

    virtual ~AudioCapture() = default;

    // The input's own format, in which the buffers arrive.
    virtual AudioFormat format() const = 0;
    // Starts recording: `onBuffer` receives every `framesPerBuffer` frames, on a capture thread of the
    // service's own. Gives nothing on success, else why the recording could not start.
    virtual std::optional<QString> start(BufferHandler onBuffer) = 0;
    // Stops recording; once it returns, `onBuffer` is not called again. Gives the frames received since the
    // last buffer handed on (fewer than `framesPerBuffer`), in `format()`.
    virtual QByteArray stop() = 0;
    // Why a started recording ended by itself (the audio service went away, the input was removed); nothing
    // while it records, and before it starts.
    virtual std::optional<QString> interruption() const = 0;
};

// A sound being played on the default output. Destroying it stops the sound at once.
class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
};

// The desktop's audio service: recording from the default input and playing sound to the default output.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;

    // The default input, ready to record; nothing when there is no audio service or it has no usable input.
    virtual std::unique_ptr<AudioCapture> openDefaultInput() = 0;
    // Plays `samples` in `format` on the default output and returns once they have been heard. Gives nothing
    // on success, else why they could not be played.
    virtual std::optional<QString> play(const QByteArray& samples, const AudioFormat& format) = 0;

    // How a playback ended: nothing once everything has been heard, else why it broke off.
    using PlaybackEnd = std::function<void(const std::optional<QString>& error)>;
    // Starts playing `samples` in `format` on the default output and returns at once. `onEnd` runs once, on
    // a thread of the service's own, when the playback ended by itself; never once the playback has been
    // destroyed, so a stopped sound reports nothing. Nothing when it could not start; `error` then says why.
    virtual std::unique_ptr<AudioPlayback> startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                        PlaybackEnd onEnd, QString* error = nullptr) = 0;
};

} // namespace velto
