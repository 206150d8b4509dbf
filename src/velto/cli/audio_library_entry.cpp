/*
 * Gives two C entry points into the audio code: one makes the PulseAudio device object, the other
 * converts an audio file and hands back the outcome through a pointer.
 */
#include "platform/linux/audio_library_devices.h"
#include "platform/linux/pulse/pulse_audio_devices.h"
#include "velto/cli/audio_file_library.h"
#include "velto/voice/pcm_converter.h"

// The only symbols the audio library exports.
extern "C" __attribute__((visibility("default"))) velto::AudioDevices* veltoMakeAudioDevices() {
    // The object comes from a plain new, so the caller has to delete it.
    return new velto::PulseAudioDevices;
}

// The outcome is assigned, not constructed in place, so `result` must already point to a live
// object.
extern "C" __attribute__((visibility("default"))) void veltoConvertAudioFile(const QString* path,
                                                                            velto::AudioResult* result) {
    *result = velto::PCMConverter::convertFile(*path);
}
