#pragma once

#include "platform/audio_devices.h"

#include <mutex>
#include <vector>

namespace velto::test {

// An audio service whose default input a test sets and feeds, and whose playback it reads. The test hands
// frames to the running recording with speak(), from any thread, as the capture thread would: they go on
// in buffers of AudioCapture::framesPerBuffer frames, and the rest waits for the next frames or the stop.
class FakeAudioDevices final : public AudioDevices {
public:
    FakeAudioDevices() = default;
    FakeAudioDevices(const FakeAudioDevices&) = delete;
    FakeAudioDevices& operator=(const FakeAudioDevices&) = delete;

    std::unique_ptr<AudioCapture> openDefaultInput() override;
    std::optional<QString> play(const QByteArray& samples, const AudioFormat& format) override;
    // Playbacks run until the test ends them with finishPlaying() or their owner stops them.
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                PlaybackEnd onEnd, QString* error = nullptr) override;

    // Ends every playback still running as if the output had played it all.
    void finishPlaying();
    // The playbacks started and neither finished nor stopped.
    int runningPlaybacks() const { return static_cast<int>(playbacks_.size()); }

    // Hands `frames`, in the input's format, to the recording that runs; nothing happens without one.
    void speak(const QByteArray& frames);
    // Ends the recordings that run by themselves, as the audio server going away does: they hand on nothing
    // more and report `reason` as their interruption.
    void interrupt(const QString& reason);
    // The recordings opened and not yet closed, and those of them started and not yet stopped.
    int openCaptures() const;
    int runningCaptures() const;

    // The default input's format; nothing means there is no input.
    std::optional<AudioFormat> input = AudioFormat{48000, 2, AudioFormat::Sample::int16};
    // Why starting a recording fails; nothing means it starts.
    std::optional<QString> startError;
    // Why playing fails; nothing means it plays.
    std::optional<QString> playError;
    // What was played or started playing, in order, and in which format.
    std::vector<QByteArray> played;
    std::vector<AudioFormat> playedFormats;

private:
    class Capture;
    friend class Capture;
    class Playback;
    friend class Playback;

    std::vector<Playback*> playbacks_;

    mutable std::mutex lock_;
    std::vector<Capture*> captures_;
};

} // namespace velto::test
