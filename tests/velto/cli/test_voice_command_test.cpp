/*
 * Tests the voice comparison command from its argument parser and text builders up to whole runs
 * of the executable. The runs take either a WAV file made with sox or speech played into a private
 * PulseAudio server, and write five variants below the runtime folder of a temporary home. Pitch
 * and tempo of two variants are drawn at random, so the helpers check those numbers against their
 * ranges and blank them before texts are compared. The expected output of a full run is put
 * together from the same report functions that another test pins down word for word.
 */
#include "velto/cli/test_voice_command.h"

#include "support/audio_samples.h"
#include "support/pulse_audio_server.h"
#include "support/run_velto.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::PulseAudioServer;
using test::runVelto;
using test::TempHome;

// These are the parts of the file names that differ, and they have to match the names that
// filesIn() builds.
const char* const variantNames[] = {"raw", "subtle", "deep", "high", "current"};

// The five paths are given in the order of the members of VoiceTestFiles. The folder comes without
// a final slash.
VoiceTestFiles filesIn(const QString& folder) {
    const QString prefix = folder + QStringLiteral("/velto-");
    return {prefix + "raw.wav", prefix + "subtle.wav", prefix + "deep.wav", prefix + "high.wav",
            prefix + "current.wav"};
}

// Group 1 is the signed pitch, group 2 the tempo: "(Pitch: -412.2 cents, Tempo: 0.95x)" gives
// -412.2 and 0.95. The line of the current settings begins its bracket with "Base:" and so does
// not match.
const QRegularExpression
    drawnPitchAndTempo(QStringLiteral(R"(\(Pitch: ([-+]\d+\.\d) cents, Tempo: (\d\.\d\d)x\))"));

// The output with the drawn pitches and tempos of the deep and the high line blanked out.
std::string withoutDraws(const QByteArray& out) {
    // This is applied to the real and to the expected output alike. The pattern demands a sign, so
    // the placeholder draws of the expected text must be printed with one too, or they would stay
    // in place and the texts would differ.
    return QString::fromUtf8(out)
        .replace(drawnPitchAndTempo, QStringLiteral("(Pitch: # cents, Tempo: #x)"))
        .toStdString();
}

// Checks that the deep and the high line drew their pitch and tempo from the test's ranges.
void expectDrawsInRange(const QByteArray& out) {
    int draws = 0;
    for (QRegularExpressionMatchIterator it = drawnPitchAndTempo.globalMatch(QString::fromUtf8(out));
         it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The deep voice shifts down and the high one up, so the sign is dropped and one range
        // serves both.
        const double cents = std::fabs(match.captured(1).toDouble());
        const double rate = match.captured(2).toDouble();
        EXPECT_TRUE(cents >= 380 && cents <= 480) << cents;
        EXPECT_TRUE(rate >= 0.94 && rate <= 1.04) << rate;
        ++draws;
    }
    // Without this count, output that lacks the two lines would pass, because the loop would have
    // nothing to check.
    EXPECT_EQ(draws, 2);
}

// The data of a WAV file that soxi reads as 16 kHz mono 16-bit, or a test failure.
QByteArray wavData(const QString& path) {
    // soxi prints one property per option: sample rate, channels and bits per sample. A failed
    // call gives an empty value, which matches none of them. EXPECT is used because ASSERT cannot
    // return from a function that has a result.
    for (const auto& [option, value] :
         {std::pair{"-r", "16000"}, std::pair{"-c", "1"}, std::pair{"-b", "16"}})
        EXPECT_EQ(test::runTool("soxi", {option, path}).value_or(QByteArray()).trimmed(), value)
            << path.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The samples begin after the 44 bytes of a plain WAV header. A file with further chunks
    // before its data would shift this start.
    return file.readAll().mid(44);
}

TEST(TestVoiceCommand, ReadsItsArguments) {
    struct Case {
        QStringList arguments;
        std::optional<QString> file;
        double seconds;
    };
    // Text that is no finite number falls back to 4 seconds, while -3 passes through the parser
    // unchanged. A later --seconds replaces an earlier one, so "2" and then "x" ends at 4.0. Of
    // several file names the last counts: -v is skipped, b.wav wins over a.wav, and a final
    // --seconds without a value is not taken for a file.
    const Case cases[] = {
        {{"test-voice"}, std::nullopt, 4.0},
        {{"test-voice", "--seconds", "1.2"}, std::nullopt, 1.2},
        {{"test-voice", "--seconds", "abc"}, std::nullopt, 4.0},
        {{"test-voice", "--seconds", "inf"}, std::nullopt, 4.0},
        {{"test-voice", "--seconds", "nan"}, std::nullopt, 4.0},
        {{"test-voice", "--seconds", "-3"}, std::nullopt, -3.0},
        {{"test-voice", "a.wav", "-v", "b.wav", "--seconds"}, QStringLiteral("b.wav"), 4.0},
        {{"test-voice", "--seconds", "2", "--seconds", "x", "~/a.wav"}, QStringLiteral("~/a.wav"), 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const VoiceTestRequest request = parseVoiceTestArguments(c.arguments);
        EXPECT_EQ(request.file, c.file);
        // The comparison is exact, and a NaN equals nothing, so a NaN that got through the parser
        // would fail here.
        EXPECT_EQ(request.seconds, c.seconds);
    }
}

TEST(TestVoiceCommand, ListsTheFilesWithTheirCommentsLinedUp) {
    // The folder name contains a percent sign, which must come out unchanged although the lines
    // are filled in with values.
    const VoiceTestFiles files = filesIn("/run/user/1000/100%/velto");
    VoiceConfig voice;
    voice.disguise = VoiceprintShield::Disguise::custom;
    voice.pitchShift = 250;
    voice.pitchJitter = 30;
    voice.tempoJitter = 7.5;
    // The values sit at rounding edges. 399.96 becomes +400.0, and 0.955f becomes 0.95 because the
    // nearest float lies just below 0.955. The tempo jitter of 7.5 is shown as 8%.
    const QStringList report = voiceTestReport(files, {-412.24f, 0.955f, 399.96f, 1.04f}, voice);
    EXPECT_EQ(
        report.join('\n').toStdString(),
        "\n\u2705 Audio files generated:\n"
        "   1. [Raw]     Original Voice:        /run/user/1000/100%/velto/velto-raw.wav\n"
        "   2. [Subtle]  Anti-Harvesting Mask:  /run/user/1000/100%/velto/velto-subtle.wav (inaudible to "
        "human)\n"
        "   3. [Deep]    Anonymous Deep Voice:  /run/user/1000/100%/velto/velto-deep.wav (Pitch: -412.2 "
        "cents, "
        "Tempo: 0.95x)\n"
        "   4. [High]    Anonymous High Voice:  /run/user/1000/100%/velto/velto-high.wav (Pitch: +400.0 "
        "cents, "
        "Tempo: 1.04x)\n"
        "   5. [Current] Active Config (custom): /run/user/1000/100%/velto/velto-current.wav (Base: +250c, "
        "Jitter: \u00b130c, Tempo: \u00b18%)\n");
    // The padding follows the longest name, velto-current.wav, which gets two spaces before its
    // comment while velto-raw.wav gets six.
    EXPECT_EQ(voiceTestReplayLines(files).join('\n').toStdString(),
              "\nComparison finished. You can replay at any time:\n"
              "  paplay /run/user/1000/100%/velto/velto-raw.wav      # Original\n"
              "  paplay /run/user/1000/100%/velto/velto-subtle.wav   # Subtle mask\n"
              "  paplay /run/user/1000/100%/velto/velto-deep.wav     # Deep disguise (optimal)\n"
              "  paplay /run/user/1000/100%/velto/velto-high.wav     # High disguise\n"
              "  paplay /run/user/1000/100%/velto/velto-current.wav  # Current Settings preset\n");
}

TEST(TestVoiceCommand, WritesTheFiveVariantsOfAFileIntoThePrivateRuntimeFolder) {
    TempHome home;
    // No audio server: the two playbacks fail at once, and the command says so.
    const test::ScopedEnv noServer("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    // The speech is already 16 kHz mono, the format of the written files, so the raw variant can
    // be compared byte for byte further down.
    const QByteArray speech = PulseAudioServer::speech("This is my own voice", 16000, 1);
    home.write("speech.raw", speech);
    ASSERT_TRUE(test::runTool("sox", {"-t", "raw", "-e", "signed-integer", "-b", "16", "-r", "16000", "-c",
                                      "1", home.file("speech.raw"), home.file("speech.wav")}));
    // A runtime folder that others may enter is not used.
    ASSERT_TRUE(QDir().mkpath(home.file("run/velto")));
    const test::VeltoRun refused = runVelto({"test-voice", "~/speech.wav"});
    EXPECT_EQ(refused.exitCode, 1);
    // The refusal is the end of the output: no list of files, no playback and no replay lines
    // follow it.
    EXPECT_TRUE(refused.out.endsWith("Failed to save WAV files: the folder " +
                                     home.file("run/velto").toUtf8() +
                                     " is not a private folder of this user\n"))
        << refused.out.toStdString();
    // With access for the owner alone the same folder is accepted by the next run.
    ASSERT_TRUE(QFile::setPermissions(
        home.file("run/velto"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // A link planted in place of one file is replaced; what it points at stays as it is.
    home.write("elsewhere.wav", "mine");
    ASSERT_TRUE(QFile::link(home.file("elsewhere.wav"), home.file("run/velto/velto-deep.wav")));

    const test::VeltoRun run = runVelto({"test-voice", "~/speech.wav"});
    // All five files are written in this run, as the checks below show. The exit code is 1 because
    // the playbacks failed.
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    // That no server answered, with the audio library's own words.
    const QString noServerError =
        QString::fromUtf8(run.out).section(QStringLiteral("Playback failed: "), 1, 1).section(u'\n', 0, 0);
    // Only the start of the message is fixed. The rest is taken from the output itself and reused
    // in the expected text, so both playbacks must report the same reason.
    EXPECT_TRUE(noServerError.startsWith("no audio server answered (")) << run.out.toStdString();
    const VoiceTestFiles files = filesIn(home.file("run/velto"));
    // The home holds no configuration, so the command runs with the default VoiceConfig. The empty
    // draws are placeholders that withoutDraws() removes.
    const QStringList report = voiceTestReport(files, {}, VoiceConfig());
    // Five files are listed but only the first and the third are played, and the failure of the
    // first playback does not stop the second.
    const QStringList expected =
        QStringList{QStringLiteral("Processing audio file: ") + home.file("speech.wav"),
                    "Applying VoiceprintShield (acoustic de-identification & disguise)..."} +
        report +
        QStringList{"\U0001F50A Playing 1. Original Voice...", "Playback failed: " + noServerError,
                    "\U0001F50A Playing 3. Deep Anonymous Voice (Optimal ASR Disguise)...",
                    "Playback failed: " + noServerError} +
        voiceTestReplayLines(files);
    EXPECT_EQ(withoutDraws(run.out), withoutDraws((expected.join('\n') + '\n').toUtf8()));
    expectDrawsInRange(run.out);

    EXPECT_EQ(wavData(files.raw), speech);
    for (const char* name : variantNames) {
        SCOPED_TRACE(name);
        const QString path = home.file(QStringLiteral("run/velto/velto-%1.wav").arg(QLatin1String(name)));
        // A faster tempo shortens the sound: at 1.04x about 96% of the length remains. Nine tenths
        // leaves room for that and still catches a variant that was cut off.
        EXPECT_GT(wavData(path).size(), speech.size() * 9 / 10);
        const QFileInfo info(path);
        EXPECT_FALSE(info.isSymLink());
        // Qt reports the rights of the owner a second time as those of the current user, so a file
        // with mode 0600 shows both pairs. The mask covers the flags of owner, user, group and
        // others.
        EXPECT_EQ(info.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadUser | QFileDevice::WriteUser);
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("tmp/velto-%1.wav").arg(QLatin1String(name)))))
            << "the shared temporary folder is not used";
    }
    // Writing through the planted link would have replaced this text with audio.
    EXPECT_EQ(home.read("elsewhere.wav"), "mine");
}

TEST(TestVoiceCommand, SaysWhyThereIsNoAudio) {
    TempHome home;
    const test::ScopedEnv noServer("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    // The length "1s" means one sample to sox, not one second. The result is a valid WAV file with
    // next to nothing in it.
    ASSERT_TRUE(test::runTool("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", home.file("one.wav"),
                                      "synth", "1s", "sine", "440"}));
    home.write("notes.txt", "no sound here");
    struct Case {
        QStringList arguments;
        QString out;
    };
    // The outputs are complete, so each failure ends the run after its message. The last case also
    // shows that test-voiceprint is accepted as a command name, and that an infinite duration
    // becomes 4 seconds before the recording is announced.
    const Case cases[] = {
        {{"test-voice", home.file("one.wav")},
         "Processing audio file: " + home.file("one.wav") + "\nAudio data is empty or too short.\n"},
        {{"test-voice", home.file("notes.txt")},
         "Processing audio file: " + home.file("notes.txt") +
             "\nCannot read audio file: Format not recognised.\n"},
        {{"test-voiceprint", "--seconds", "inf"},
         "\U0001F3A4 Recording 4s from microphone... speak now!\n"
         "Failed to start audio recorder: No microphone input available\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const test::VeltoRun run = runVelto(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(run.out), c.out);
    }
    EXPECT_FALSE(QFile::exists(home.file("run/velto/velto-raw.wav")));
}

TEST(TestVoiceCommand, RecordsWhatIsSpokenIntoTheMicrophone) {
    TempHome home;
    // The server uses the format of the recording, so no resampling changes the samples before the
    // comparison at the end.
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    const QByteArray speech = PulseAudioServer::speech("Hello", 16000, 1);
    QProcess velto;
    // The process is started without waiting for it, because the test has to speak while the
    // command is recording.
    velto.start(QStringLiteral(VELTO_EXECUTABLE), {"test-voice", "--seconds", "1.2"});
    // Spoken once the recording runs, as a person would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.recordStreams() == 1; }, 10000));
    server.speak(speech);
    ASSERT_TRUE(velto.waitForFinished(30000));
    // Unlike in the runs without a server, the playbacks work here, so the command succeeds.
    EXPECT_EQ(velto.exitCode(), 0);
    EXPECT_TRUE(
        velto.readAllStandardOutput().startsWith("\U0001F3A4 Recording 1s from microphone... speak now!\n"
                                                 "... Done recording!\n"
                                                 "Applying VoiceprintShield"));
    EXPECT_EQ(wavData(home.file("run/velto/velto-raw.wav")), speech);
}

TEST(TestVoiceCommand, ARecordingCutShortSaysSoAndFails) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    QProcess velto;
    // Eight seconds leave ample time to stop the server while the recording is still running.
    velto.start(QStringLiteral(VELTO_EXECUTABLE), {"test-voice", "--seconds", "8"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.recordStreams() == 1; }, 10000));
    server.stop();
    ASSERT_TRUE(velto.waitForFinished(30000));
    EXPECT_EQ(velto.exitCode(), 1);
    const QString out = QString::fromUtf8(velto.readAllStandardOutput());
    // The number of progress dots depends on when the server stops, so any number matches. After
    // the message some reason must follow, and nothing may come after that line, neither "Done
    // recording!" nor a report.
    const QRegularExpression endedEarly(
        QStringLiteral("^\U0001F3A4 Recording 8s from microphone") +
        QStringLiteral(R"(\.\.\. speak now!\n\.* The recording ended early: \S.*\n$)"));
    EXPECT_TRUE(endedEarly.match(out).hasMatch()) << out.toStdString();
    // What was recorded before the break is dropped, not saved as a shorter file.
    EXPECT_FALSE(QFile::exists(home.file("run/velto/velto-raw.wav")));
}

} // namespace
} // namespace velto
