/*
 * Finds the decoder by name in the audio library at run time and calls it, turning a failed lookup
 * into an unreadable failure that carries the reason.
 */
#include "velto/cli/audio_file_library.h"

#include "platform/linux/audio_library_devices.h"

namespace velto {

AudioResult convertAudioFile(const QString& path) {
    const auto entry = findAudioLibraryEntry("veltoConvertAudioFile");
    if (const QString* reason = std::get_if<QString>(&entry))
        return Failure<AudioFailure>{AudioFailure::unreadable, *reason};
    AudioResult result = QByteArray();
    // Taking the type from the declaration keeps the cast in step with the entry's signature.
    reinterpret_cast<decltype(&veltoConvertAudioFile)>(std::get<void*>(entry))(&path, &result);
    return result;
}

} // namespace velto
