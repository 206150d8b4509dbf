#pragma once

#include "platform/audio_devices.h"

#include <mutex>
#include <variant>

namespace velto {

// The audio library's file name: the audio server's client and the audio file reader, with the libraries they
// bring (libpulse, libsndfile and the codecs behind it), in a library of their own that the program loads the
// first time it records, plays or reads an audio file; an agent that never does maps none of them.
inline constexpr char audioLibraryFileName[] = "libvelto_audio.so";

// The audio library's entry `symbol`, loading the library on first use, or why it cannot be had
// ("Velto cannot load its audio library: …").
std::variant<void*, QString> findAudioLibraryEntry(const char* symbol);

// Recording and playback through the audio library's service, loaded at the first call. When the library
// cannot be loaded there is no input, and playing fails with the loader's reason.
class AudioLibraryDevices final : public AudioDevices {
public:
    std::unique_ptr<AudioCapture> openDefaultInput() override;
    std::optional<QString> play(const QByteArray& samples, const AudioFormat& format) override;
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray& samples, const AudioFormat& format,
                                                PlaybackEnd onEnd, QString* error = nullptr) override;

private:
    // The library's service, or why it could not be loaded. Recording and playback run on several threads.
    const std::variant<std::unique_ptr<AudioDevices>, QString>& loaded();

    std::once_flag loading_;
    std::variant<std::unique_ptr<AudioDevices>, QString> loaded_;
};

} // namespace velto

// The audio library's entry for recording and playback: the audio server's service, owned by the caller.
extern "C" velto::AudioDevices* veltoMakeAudioDevices();
