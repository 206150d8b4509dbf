// The WAV writer of the voice disguise.
#include "velto/voice/voiceprint_shield.h"

#include <QtEndian>

#include <limits>

namespace velto::VoiceprintShield {
namespace {

// The sum of what makeWAV writes before the samples: 12 bytes of RIFF header, 24 of format chunk
// and 8 of data chunk header.
constexpr qint64 headerBytes = 44;

// The type of `value` sets the width of the field, so the casts in makeWAV decide the header's
// layout.
template <typename Number> void appendLittleEndian(QByteArray& bytes, Number value) {
    char encoded[sizeof(Number)];
    qToLittleEndian(value, encoded);
    bytes.append(encoded, sizeof encoded);
}

template <typename Number> bool fits(qint64 value) {
    return value >= std::numeric_limits<Number>::min() && value <= std::numeric_limits<Number>::max();
}

} // namespace

AudioResult makeWAV(const QByteArray& pcm, qint32 sampleRate, qint16 channels, qint16 bitsPerSample) {
    const qint64 dataBytes = pcm.size();
    // Widened to 64 bits before multiplying, so that the range checks see the true products. 16000
    // Hz, one channel and 16 bits give 16 bits a frame, a block of 2 bytes and 32000 bytes a
    // second.
    const qint64 frameBits = static_cast<qint64>(channels) * bitsPerSample;
    const qint64 blockAlign = frameBits / 8;
    const qint64 byteRate = static_cast<qint64>(sampleRate) * blockAlign;
    // The RIFF chunk size must also fit a signed 32-bit number.
    if (!fits<qint32>(dataBytes + headerBytes - 8) || !fits<qint16>(frameBits) || !fits<qint32>(byteRate))
        return Failure<AudioFailure>{AudioFailure::tooLarge,
                                     QStringLiteral("The audio does not fit in a WAV file.")};

    QByteArray wav;
    wav.reserve(headerBytes + dataBytes);
    wav.append("RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes: 100 bytes of samples give 136.
    appendLittleEndian(wav, static_cast<quint32>(dataBytes + headerBytes - 8));
    wav.append("WAVE");
    wav.append("fmt ");
    appendLittleEndian(wav, quint32{16});
    appendLittleEndian(wav, quint16{1});
    appendLittleEndian(wav, channels);
    appendLittleEndian(wav, sampleRate);
    appendLittleEndian(wav, static_cast<qint32>(byteRate));
    // Loses nothing in the cast: the eightfold value has already passed the qint16 check.
    appendLittleEndian(wav, static_cast<qint16>(blockAlign));
    appendLittleEndian(wav, bitsPerSample);
    wav.append("data");
    appendLittleEndian(wav, static_cast<quint32>(dataBytes));
    wav.append(pcm);
    return wav;
}

} // namespace velto::VoiceprintShield
