#pragma once

#include "platform/audio_devices.h"

namespace velto {

// Recording and playback through the user's audio server (PulseAudio, or PipeWire's pulse server). Each
// capture and each playback has a connection of its own, made when it is needed.
class PulseAudioDevices final : public AudioDevices {
public:
    // The server's default source, in its own sample rate and channels (the server would otherwise resample
    // to its default format): 16-bit samples when the source has them, floats otherwise. Nothing when no
    // server answers, it names no default source, or that source has no rate or no channels.
    std::unique_ptr<AudioCapture> openDefaultInput() override;
    // Plays to the server's default sink and waits until the sink has played everything.
    std::optional<QString> play(const QByteArray& samples, const AudioFormat& format) override;
    // Plays to the server's default sink; the end is reported once the sink has played everything.
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                PlaybackEnd onEnd, QString* error = nullptr) override;
};

} // namespace velto
