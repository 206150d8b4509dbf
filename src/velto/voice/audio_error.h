#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

namespace velto {

// Why no audio came: from the microphone, from a file, or into a WAV file.
enum class AudioFailure {
    // No audio server, no default input, or an input whose format cannot be converted.
    noInput,
    // The audio server would not start the recording.
    start,
    // The file could not be opened or read as audio.
    unreadable,
    // The file's audio is in a format that cannot become 16 kHz PCM.
    format,
    // More audio than a WAV file can hold.
    tooLarge,
    // A file with more audio than is converted at once (PCMConverter::longestFile).
    tooLong,
};

// Audio bytes, or why there are none.
using AudioResult = Result<QByteArray, AudioFailure>;

inline Failure<AudioFailure> noMicrophoneInput() {
    return {AudioFailure::noInput, QStringLiteral("No microphone input available")};
}

inline Failure<AudioFailure> unconvertibleFile() {
    return {AudioFailure::format,
            QStringLiteral("The file couldn\u2019t be opened because it isn\u2019t in the correct format.")};
}

} // namespace velto
