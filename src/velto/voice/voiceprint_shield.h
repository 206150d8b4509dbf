#pragma once

#include "velto/config/voice_config.h"
#include "velto/voice/audio_error.h"

#include <QByteArray>

// The voice disguise: changes a recording of 16 kHz PCM before it leaves the machine, so that speech stays
// intelligible but no longer carries the speaker's natural voice. Every function takes and returns bytes of
// 16 kHz PCM, keeps no state and may run on any thread, several at once.
namespace velto::VoiceprintShield {

// The warp depth of the clean-up pass that every disguise ends with.
inline constexpr float cleanUpIntensity = 0.025f;

// Disguises `pcm` by `mode`: `off` leaves it, `subtle` only cleans it up; `deep`, `high` and `custom` shift
// the pitch by a random amount within `pitchJitter` cents of -400, +400 or `basePitch` cents, change the
// tempo by a random amount within `tempoJitter` percent, then clean up. Two calls draw different amounts.
// Inputs shorter than one frame pair (4 bytes) come back unchanged.
QByteArray apply(const QByteArray& pcm, Disguise mode, float basePitch, float pitchJitter, float tempoJitter);

// Shifts the pitch by `cents` (limited to ±2400) and plays at `rate` (limited to 0.5 to 2) without
// changing the pitch, through libsoundtouch. The result has exactly ⌊frames ÷ rate⌋ frames, trimmed or
// padded with silence. Inputs under 4 bytes, and a shift of 0 at rate 1, come back unchanged; so does the
// input should the library fail.
QByteArray pitchAndStretch(const QByteArray& pcm, float cents, float rate);

// The clean-up pass: removes a DC offset, warps time very slightly (a sine of depth `intensity` samples and
// a period of 10 ms) and adds dither of at most ±7.5 steps. The dither sequence restarts at a fixed seed
// every call, so equal inputs give equal outputs. An odd last byte is dropped; inputs under 4 bytes come
// back unchanged. The output never holds -32768.
QByteArray sanitize(const QByteArray& pcm, float intensity);

// A complete WAV file of integer PCM: the 44-byte header, then `pcm` unchanged (an odd last byte included).
// Fails with `tooLarge` when the data size, the block size or the byte rate do not fit the header's fields.
AudioResult makeWAV(const QByteArray& pcm, qint32 sampleRate, qint16 channels, qint16 bitsPerSample);

// A uniformly random value from `lower` to `upper`, both included, drawn from the system's random source:
// one of 2^24 + 1 evenly spaced values.
float randomBetween(float lower, float upper);

} // namespace velto::VoiceprintShield
