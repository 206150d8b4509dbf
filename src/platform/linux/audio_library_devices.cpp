/*
 * Forwards recording and playback to a service object that a separately loaded library makes. Each
 * of the three public methods goes through loaded(), whose first call looks up the factory entry,
 * calls it and keeps either the service or the failure text in loaded_. Later calls read that
 * stored result, so a failed lookup is not tried again for the life of the object.
 */
#include "platform/linux/audio_library_devices.h"

#include "base/program_library.h"

#include <QLoggingCategory>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcAudio, "velto.platform.audio", QtInfoMsg)

} // namespace

std::variant<void*, QString> findAudioLibraryEntry(const char* symbol) {
    auto entry = findProgramLibraryEntry(audioLibraryFileName, symbol);
    if (const QString* reason = std::get_if<QString>(&entry))
        return QStringLiteral("Velto cannot load its audio library: ") + *reason;
    return entry;
}

const std::variant<std::unique_ptr<AudioDevices>, QString>& AudioLibraryDevices::loaded() {
    // Threads that arrive during the load wait here until loaded_ is written. Nothing writes it
    // afterwards, so the reference can be returned and read without a lock.
    std::call_once(loading_, [this] {
        const auto entry = findAudioLibraryEntry("veltoMakeAudioDevices");
        if (const QString* reason = std::get_if<QString>(&entry)) {
            qCWarning(lcAudio).noquote() << *reason;
            loaded_ = *reason;
            return;
        }
        // decltype takes the factory's signature from its declaration without using the function
        // itself, so the program needs no link to the library.
        loaded_ = std::unique_ptr<AudioDevices>(
            reinterpret_cast<decltype(&veltoMakeAudioDevices)>(std::get<void*>(entry))());
    });
    return loaded_;
}

std::unique_ptr<AudioCapture> AudioLibraryDevices::openDefaultInput() {
    // The failure text has no way out through this signature: the caller gets a null capture, and
    // the reason is in the log.
    const auto* devices = std::get_if<std::unique_ptr<AudioDevices>>(&loaded());
    return devices ? (*devices)->openDefaultInput() : nullptr;
}

std::optional<QString> AudioLibraryDevices::play(const QByteArray& samples, const AudioFormat& format) {
    const auto& library = loaded();
    if (const QString* reason = std::get_if<QString>(&library))
        return *reason;
    return std::get<std::unique_ptr<AudioDevices>>(library)->play(samples, format);
}

std::unique_ptr<AudioPlayback> AudioLibraryDevices::startPlaying(const QByteArray& samples,
                                                                 const AudioFormat& format, PlaybackEnd onEnd,
                                                                 QString* error) {
    const auto& library = loaded();
    if (const QString* reason = std::get_if<QString>(&library)) {
        if (error)
            *error = *reason;
        return nullptr;
    }
    return std::get<std::unique_ptr<AudioDevices>>(library)->startPlaying(samples, format, std::move(onEnd),
                                                                          error);
}

} // namespace velto
