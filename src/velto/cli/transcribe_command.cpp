/*
 * Converts audio files to PCM, sends them one after another to the ElevenLabs transcription
 * service, and prints the text with timings. parseTranscribeArguments separates the options from
 * the files; runTranscribe then calls transcribeFile for each file with one shared session. Within
 * a file the order is conversion, key, optional simulated recording, upload, and the first failure
 * ends that file but not the run. The service answers through a callback, which
 * CloudCommandContext::wait turns into an ordinary return value.
 */
#include "velto/cli/transcribe_command.h"

#include "base/console.h"
#include "base/user_home.h"
#include "velto/cli/audio_file_library.h"
#include "velto/cli/cloud_command.h"
#include "velto/cli/desktop.h"
#include "velto/config/config.h"
#include "velto/config/credentials.h"
#include "velto/voice/eleven_labs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <chrono>

namespace velto {
namespace {

// 16,000 samples a second, one channel, two bytes a sample.
constexpr double bytesPerSecond = 32000;

double millisecondsSince(const QElapsedTimer& start) {
    return static_cast<double>(start.nsecsElapsed()) / 1e6;
}

// Transcribes the audio file at `path` and prints what happened; false when it failed.
bool transcribeFile(const QString& path, const std::optional<QString>& language, bool simulateRecording,
                    HttpSession& session) {
    // A local copy, so a language given on the command line applies to this run and does not
    // change the settings.
    VoiceConfig voice = loadConfigSeeingInputSources().voice;
    // "auto" clears the language, which is different from leaving the option out: then the
    // configured language stays.
    if (language)
        voice.language = *language == QLatin1String("auto") ? QString() : *language;

    // The file first: a missing or unreadable file is the first thing to mend, key or not.
    QElapsedTimer converting;
    converting.start();
    const AudioResult converted = convertAudioFile(path);
    if (!converted) {
        printLine(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + converted.failure().message);
        return false;
    }
    const std::optional<QString> key = storedCredential(Keychain::elevenLabsAccount);
    if (!key) {
        printLine(ElevenLabs::missingKey().message + QStringLiteral(" (Settings \u2192 Voice)"));
        return false;
    }
    const QByteArray& pcm = converted.value();
    // For example, 160,000 bytes are 5.0 seconds, printed with 156 KB, as the division by 1024
    // drops the fraction.
    const double seconds = static_cast<double>(pcm.size()) / bytesPerSecond;
    // Qt's formatting, which writes a point whatever the user's locale.
    printLine(QString::asprintf("Audio: %.1fs, %d KB PCM (converted in %.0f ms)", seconds,
                                static_cast<int>(pcm.size() / 1024), millisecondsSince(converting)));

    const ElevenLabs client(session);
    // Waits as long as the audio lasts, as if it were being spoken, so that the upload time below
    // is measured with the connection prepared beforehand. A 5-second file adds 5 seconds to the
    // run, none of which count as upload time.
    if (simulateRecording) {
        QEventLoop loop;
        // The loop runs while the recording is "made", so that the warm-up goes out meanwhile.
        client.preconnect();
        QTimer::singleShot(std::chrono::milliseconds(static_cast<qint64>(seconds * 1000)), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }

    QElapsedTimer uploading;
    uploading.start();
    // The callback form borrows the audio, the key and the settings by reference; they are locals
    // of this function and stay valid because wait returns only with the outcome.
    const auto result = CloudCommandContext::wait<ElevenLabs::Outcome>(
        [&](ElevenLabs::Completion done) { return client.transcribe(pcm, *key, voice, std::move(done)); });
    if (!result.ok()) {
        // The message can quote the service's answer.
        printLine(printable(result.failure().message));
        return false;
    }
    printLine(QString::asprintf("Transcribed in %.0f ms:", millisecondsSince(uploading)));
    printServiceText(result.value());
    return true;
}

} // namespace

std::optional<TranscribeRequest> parseTranscribeArguments(const QStringList& arguments) {
    if (arguments.size() < 2)
        return std::nullopt;
    const QString simulate = QStringLiteral("--simulate-recording");
    TranscribeRequest request;
    // Everything after the command word starts out as a file, and the options are then taken out
    // of the list. The simulate flag goes first, so it cannot be mistaken for the value of
    // --language, and repeating it does no harm.
    request.files = arguments.mid(1);
    request.simulateRecording = request.files.removeAll(simulate) > 0;
    request.language = takeOptionValue(request.files, QStringLiteral("--language"));
    return request;
}

ExitStatus runTranscribe(const PreparedArguments& arguments) {
    const std::optional<TranscribeRequest> request = parseTranscribeArguments(arguments.arguments);
    if (!request) {
        printLine(QStringLiteral("Usage: velto transcribe <audio file>..."));
        return ExitStatus::usage;
    }
    // Created once, before the first file, so that all files use the same session.
    CloudCommandContext context;
    bool allSucceeded = true;
    // A failed file does not stop the ones after it, but it makes the exit status a failure even
    // when the others succeed.
    for (const QString& file : request->files) {
        printLine(QStringLiteral("== ") + file);
        // The heading above shows the name as typed; from here on the absolute path is used, also
        // in error messages.
        const QString path = QFileInfo(expandTilde(file)).absoluteFilePath();
        if (!transcribeFile(path, request->language, request->simulateRecording, context.session()))
            allSucceeded = false;
    }
    return allSucceeded ? ExitStatus::success : ExitStatus::failure;
}

} // namespace velto
