#pragma once

#include "velto/voice/audio_error.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class AudioCapture;
class AudioDevices;
class PCMConverter;

// Records the default microphone as 16 kHz PCM, converting on the capture thread as the audio arrives. Call
// start(), then exactly one of stop() or cancel(); a recorder may be started again afterwards. Its own calls
// belong to one thread, its owner's.
class AudioRecorder final {
public:
    using ChunkHandler = std::function<void(const QByteArray& pcm)>;

    explicit AudioRecorder(AudioDevices& devices);
    // Cancels a recording still running.
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Starts recording; `onChunk` receives every converted piece on the capture thread (see
    // PCMConverter::setOnChunk). A recording still running is cancelled first, so that no microphone is left
    // open with nobody to stop it. Gives nothing on success, else `noInput` when there is no usable input,
    // or `start` with the audio server's reason.
    // Room for `longest` of recording is set aside, so that a long recording is never copied as it grows.
    std::optional<Failure<AudioFailure>> start(ChunkHandler onChunk = {},
                                               std::chrono::seconds longest = std::chrono::seconds::zero());
    // Stops recording and gives the whole recording; empty when none was running. Returns at once, also when
    // the input has delivered nothing.
    QByteArray stop();
    // Stops recording and drops it.
    void cancel();
    // Why the running recording ended by itself before stop() (the audio server went away); nothing while it
    // records, and when none is running.
    std::optional<QString> interruption() const;

private:
    AudioDevices* devices_;
    std::unique_ptr<AudioCapture> capture_;
    // Shared with the capture thread's handler.
    std::shared_ptr<PCMConverter> converter_;
};

} // namespace velto
