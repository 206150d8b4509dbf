/*
 * Takes a voice sample, makes four disguised variants of it, saves all five as WAV files and plays
 * two of them for comparison. testVoiceprint runs the steps in order: sourceAudio records or
 * converts the input, VoiceprintShield makes the variants, writeVariants saves them, and the
 * report and replay lines are printed around the playback. Each step that fails before playback
 * prints its reason and ends the test; a failed playback lets the rest go on and changes the exit
 * status. The microphone and the audio devices are passed in, so the whole test can run on
 * substitutes, while runTestVoice supplies the real ones.
 */
#include "velto/cli/test_voice_command.h"

#include "base/atomic_file.h"
#include "base/console.h"
#include "base/enum_cases.h"
#include "base/user_home.h"
#include "platform/audio_devices.h"
#include "platform/linux/audio_library_devices.h"
#include "platform/linux/granted_microphone.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/microphone.h"
#include "velto/cli/audio_file_library.h"
#include "velto/cli/desktop.h"
#include "velto/config/config.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/pcm_converter.h"
#include "velto/voice/voiceprint_shield.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace velto {
namespace {

// The pieces in which the recording's progress is shown, one dot each.
constexpr double progressStep = 0.5;

// Flushed at once, because a text without a newline would otherwise wait in the buffer of a
// terminal and the progress dots would appear together at the end.
void printWithoutNewline(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Takes fractions of a second and blocks the calling thread for that long.
void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The sign of the pitch is printed for raised voices too: -412.34 cents at rate 0.987 gives "
// (Pitch: -412.3 cents, Tempo: 0.99x)".
QString pitchAndTempo(float cents, float rate) {
    return QString::asprintf(" (Pitch: %+.1f cents, Tempo: %.2fx)", static_cast<double>(cents),
                             static_cast<double>(rate));
}

// The recording, or nothing after printing why there is none.
std::optional<QByteArray> record(double seconds, Microphone& microphone, AudioDevices& audio) {
    const Microphone::Access access = microphone.access();
    // Refusals alone stop here. With another access state the recorder is started, and a failure
    // then comes with the recorder's own message.
    if (access == Microphone::Access::Denied || access == Microphone::Access::Restricted) {
        printLine(
            QStringLiteral("Microphone access denied. Please grant permission in the desktop's settings "
                           "-> Privacy & Security -> Microphone."));
        return std::nullopt;
    }
    // The cut to whole seconds concerns the message alone: for 2.7 it says 2s, and the loop below
    // still waits 2.7 seconds.
    printLine(QStringLiteral("\U0001F3A4 Recording %1s from microphone... speak now!")
                  .arg(QString::number(std::trunc(seconds), 'f', 0)));
    AudioRecorder recorder(audio);
    if (const std::optional<Failure<AudioFailure>> failure = recorder.start()) {
        printLine(QStringLiteral("Failed to start audio recorder: ") + failure->message);
        return std::nullopt;
    }
    // Waits in pieces so that an interruption is noticed within about half a second instead of at
    // the end. For 1.2 seconds the pieces are 0.5, 0.5 and 0.2, with three dots. An interrupted
    // recording is dropped as a whole, not returned in part.
    for (double remaining = seconds; remaining > 0; remaining -= progressStep) {
        sleepSeconds(std::min(remaining, progressStep));
        if (const std::optional<QString> reason = recorder.interruption()) {
            printLine(QStringLiteral(" The recording ended early: ") + *reason);
            return std::nullopt;
        }
        printWithoutNewline(QStringLiteral("."));
    }
    printLine(QStringLiteral(" Done recording!"));
    return recorder.stop();
}

// The source audio as 16 kHz PCM, or nothing after printing why there is none.
std::optional<QByteArray> sourceAudio(const VoiceTestRequest& request, Microphone& microphone,
                                      AudioDevices& audio) {
    // A named file takes precedence: the microphone is then not even asked for access, and the
    // requested duration plays no part.
    if (!request.file)
        return record(request.seconds, microphone, audio);
    const QString path = expandTilde(*request.file);
    printLine(QStringLiteral("Processing audio file: ") + path);
    AudioResult converted = convertAudioFile(path);
    if (!converted) {
        printLine(QStringLiteral("Cannot read audio file: ") + converted.failure().message);
        return std::nullopt;
    }
    // The result is a local that is not used again, so its audio is moved out instead of copied.
    return std::move(converted).value();
}

// The files of a voice test in the user's private runtime folder; nothing when that folder cannot be used.
std::optional<VoiceTestFiles> voiceTestFiles() {
    const std::optional<std::string> folder = RuntimeDirectory::usable(/*create=*/true);
    if (!folder)
        return std::nullopt;
    // The names are fixed, so a new test in the same folder replaces the files of the previous
    // one.
    const QString prefix = QFile::decodeName(QByteArray::fromStdString(*folder)) + QStringLiteral("/velto-");
    return VoiceTestFiles{prefix + QStringLiteral("raw.wav"), prefix + QStringLiteral("subtle.wav"),
                          prefix + QStringLiteral("deep.wav"), prefix + QStringLiteral("high.wav"),
                          prefix + QStringLiteral("current.wav")};
}

// Writes each variant to its file as WAV, private to the user, in order; gives why the first failure failed.
std::optional<QString> writeVariants(const VoiceTestFiles& files,
                                     const std::vector<const QByteArray*>& variants) {
    // Paired with the variants by index, so both lists must keep the same order, and there may be
    // no more than five variants.
    const QString* paths[] = {&files.raw, &files.subtle, &files.deep, &files.high, &files.current};
    for (std::size_t index = 0; index < variants.size(); ++index) {
        // PCM bytes do not carry their own format. The numbers given here (16 kHz, one channel, 16
        // bits) must match what the recorder and the file conversion deliver, or the file would
        // play at the wrong speed or as noise. A failure ends the loop and leaves the variants
        // already written in place.
        const AudioResult wav = VoiceprintShield::makeWAV(*variants[index], 16000, 1, 16);
        if (!wav)
            return wav.failure().message;
        // A link planted at the path is replaced, never written through.
        if (std::optional<QString> error = writeFileAtomically(*paths[index], wav.value(), {.mode = 0600}))
            return error;
    }
    return std::nullopt;
}

} // namespace

VoiceTestRequest parseVoiceTestArguments(const QStringList& arguments) {
    VoiceTestRequest request;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument == QLatin1String("--seconds") && index + 1 < arguments.size()) {
            bool isNumber = false;
            // Moving the index on consumes the value, so it cannot be taken for the file as well:
            // "--seconds abc talk.wav" gives 4.0 seconds and the file talk.wav.
            const double seconds = arguments[++index].toDouble(&isNumber);
            // A duration without a finite value would have no whole seconds to show and no end.
            request.seconds = isNumber && std::isfinite(seconds) ? seconds : 4.0;
        } else if (!argument.startsWith(u'-')) {
            request.file = argument;
        }
    }
    return request;
}

QStringList voiceTestReport(const VoiceTestFiles& files, const VoiceTestDraws& draws,
                            const VoiceConfig& voice) {
    // The numbers 1 to 5 follow the order in which the files are written, and the playback
    // headings in testVoiceprint refer to them, so a reordering has to change both.
    return {
        QStringLiteral("\n\u2705 Audio files generated:"),
        QStringLiteral("   1. [Raw]     Original Voice:        ") + files.raw,
        QStringLiteral("   2. [Subtle]  Anti-Harvesting Mask:  ") + files.subtle +
            QStringLiteral(" (inaudible to human)"),
        QStringLiteral("   3. [Deep]    Anonymous Deep Voice:  ") + files.deep +
            pitchAndTempo(draws.deepCents, draws.deepRate),
        QStringLiteral("   4. [High]    Anonymous High Voice:  ") + files.high +
            pitchAndTempo(draws.highCents, draws.highRate),
        // Only the numbers go through the format: a path may hold a percent sign.
        QStringLiteral("   5. [Current] Active Config (%1): ").arg(rawName(voice.disguise)) + files.current +
            QString::asprintf(" (Base: %+.0fc, Jitter: \u00b1%.0fc, Tempo: \u00b1%.0f%%)\n",
                              static_cast<double>(voice.pitchShift), static_cast<double>(voice.pitchJitter),
                              static_cast<double>(voice.tempoJitter)),
    };
}

QStringList voiceTestReplayLines(const VoiceTestFiles& files) {
    const std::pair<const QString*, const char*> entries[] = {
        {&files.raw, "# Original"},
        {&files.subtle, "# Subtle mask"},
        {&files.deep, "# Deep disguise (optimal)"},
        {&files.high, "# High disguise"},
        {&files.current, "# Current Settings preset\n"},
    };
    // The longest path sets the column, plus two spaces. In one folder "velto-current.wav" has 17
    // characters and "velto-raw.wav" 13, so the raw path is followed by six spaces and the current
    // one by two.
    qsizetype width = 0;
    for (const auto& [path, comment] : entries)
        width = std::max(width, path->size());
    QStringList lines{QStringLiteral("\nComparison finished. You can replay at any time:")};
    for (const auto& [path, comment] : entries)
        lines << QStringLiteral("  paplay ") + path->leftJustified(width + 2) + QString::fromUtf8(comment);
    return lines;
}

ExitStatus testVoiceprint(const VoiceTestRequest& request, Microphone& microphone, AudioDevices& audio) {
    const std::optional<QByteArray> source = sourceAudio(request, microphone, audio);
    if (!source)
        return ExitStatus::failure;
    const QByteArray& raw = *source;
    // Four bytes are two 16-bit samples; with less there is nothing to disguise. The check stands
    // before any processing and before a file is written.
    if (raw.size() < 4) {
        printLine(QStringLiteral("Audio data is empty or too short."));
        return ExitStatus::failure;
    }
    printLine(QStringLiteral("Applying VoiceprintShield (acoustic de-identification & disguise)..."));

    using VoiceprintShield::randomBetween;
    // Drawn once and kept, because the report must show the very values used for the sound. The
    // order is that of the fields: deep cents, deep rate, high cents, high rate. With 100 cents to
    // a semitone, the deep voice goes down and the high voice up by 3.8 to 4.8 semitones, each
    // with a tempo between 0.94 and 1.04.
    const VoiceTestDraws draws{randomBetween(-480, -380), randomBetween(0.94f, 1.04f),
                               randomBetween(380, 480), randomBetween(0.94f, 1.04f)};
    // Shifts and stretches first and sanitizes the result, with the same intensity as the subtle
    // variant. Subtle is therefore the mask alone, and deep and high are that mask on top of a
    // changed voice.
    const auto disguised = [&raw](float cents, float rate) {
        return VoiceprintShield::sanitize(VoiceprintShield::pitchAndStretch(raw, cents, rate),
                                          VoiceprintShield::cleanUpIntensity);
    };
    const QByteArray subtle = VoiceprintShield::sanitize(raw, VoiceprintShield::cleanUpIntensity);
    const QByteArray deep = disguised(draws.deepCents, draws.deepRate);
    const QByteArray high = disguised(draws.highCents, draws.highRate);
    // The user's settings affect the fifth variant alone; the other four come out of constants and
    // the draws above.
    const VoiceConfig voice = loadConfigSeeingInputSources().voice;
    const QByteArray current =
        VoiceprintShield::apply(raw, voice.disguise, voice.pitchShift, voice.pitchJitter, voice.tempoJitter);

    const std::optional<VoiceTestFiles> files = voiceTestFiles();
    if (!files) {
        printLine(
            QStringLiteral("Failed to save WAV files: the folder %1 is not a private folder of this user")
                .arg(QString::fromStdString(RuntimeDirectory::path())));
        return ExitStatus::failure;
    }
    // The order here decides which sound goes into which file, and has to match the paths in
    // writeVariants.
    if (const std::optional<QString> error = writeVariants(*files, {&raw, &subtle, &deep, &high, &current})) {
        printLine(QStringLiteral("Failed to save WAV files: ") + *error);
        return ExitStatus::failure;
    }
    for (const QString& line : voiceTestReport(*files, draws, voice))
        printLine(line);

    // A failed playback is remembered, not returned: the second file is still tried and the replay
    // lines are still printed, since the files exist by then. One failure is enough for a failing
    // exit status.
    bool played = true;
    const auto play = [&](const char* heading, const QString& path) {
        printLine(QString::fromUtf8(heading));
        if (const std::optional<QString> error = playAudio(path, audio)) {
            printLine(QStringLiteral("Playback failed: ") + *error);
            played = false;
        }
    };
    play("\U0001F50A Playing 1. Original Voice...", files->raw);
    // A short silence keeps the two voices apart; it is skipped when the first one was not heard.
    if (played)
        sleepSeconds(0.6);
    play("\U0001F50A Playing 3. Deep Anonymous Voice (Optimal ASR Disguise)...", files->deep);

    for (const QString& line : voiceTestReplayLines(*files))
        printLine(line);
    return played ? ExitStatus::success : ExitStatus::failure;
}

std::optional<QString> playAudio(const QString& path, AudioDevices& audio) {
    // Reads the saved file back instead of playing the audio in memory, so what is heard is what
    // was written. The converted audio must be in PCMConverter::outputFormat, the format announced
    // to the device.
    const AudioResult pcm = convertAudioFile(path);
    if (!pcm)
        return pcm.failure().message;
    return audio.play(pcm.value(), PCMConverter::outputFormat);
}

ExitStatus runTestVoice(const PreparedArguments& arguments) {
    // Both devices live in this frame until the test has returned, as testVoiceprint takes them by
    // reference.
    GrantedMicrophone microphone;
    AudioLibraryDevices audio;
    return testVoiceprint(parseVoiceTestArguments(arguments.arguments), microphone, audio);
}

} // namespace velto
