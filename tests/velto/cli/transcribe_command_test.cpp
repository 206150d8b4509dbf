/*
 * Tests the transcribe command by running the executable against a fake service that records each
 * request. A fixture provides a temporary home, an optional stored key and the service; Upload
 * takes the recorded multipart requests apart so that the sent samples and form fields can be
 * checked. Tests that expect a refusal also look at the request log, which must stay empty. The
 * argument parser is tested on its own, without the fixture.
 */
#include "velto/cli/transcribe_command.h"

#include "support/audio_samples.h"
#include "support/cloud/recorded_cloud_service.h"
#include "support/cloud/service_text_cases.h"
#include "support/run_velto.h"
#include "support/temp_home.h"
#include "velto/voice/voiceprint_shield.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

using test::runVelto;
using test::TempHome;

// One upload as the fake service recorded it.
struct Upload {
    QByteArray head;
    QByteArray body;

    // The bytes of the file part.
    QByteArray file() const {
        // The search needs exactly these part headers, up to the blank line that ends them. The
        // samples begin right after it.
        const QByteArray opening = "filename=\"speech.pcm\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        const qsizetype start = body.indexOf(opening) + opening.size();
        // The search for the boundary runs from the end, because the samples may contain the same
        // bytes by chance. This relies on the file being the last part of the body.
        return body.mid(start, body.lastIndexOf("\r\n--") - start);
    }
    // The value of the plain field `name`; nothing without one.
    std::optional<QByteArray> field(const QByteArray& name) const {
        // The blank line directly after the name keeps this from matching a file part, whose name
        // is followed by a file name.
        const QByteArray opening = "name=\"" + name + "\"\r\n\r\n";
        const qsizetype start = body.indexOf(opening);
        // An absent field is told apart from an empty one, which the tests of language_code depend
        // on.
        if (start < 0)
            return std::nullopt;
        const qsizetype valueStart = start + opening.size();
        return body.mid(valueStart, body.indexOf("\r\n", valueStart) - valueStart);
    }
};

// A private home with a stored key, and the fake service recording what it receives.
class TranscribeCommand : public ::testing::Test {
protected:
    // The default answer has white space around its text. The tests expect "hello world", so the
    // command has to trim it.
    void startService(const QStringList& arguments = {"--body", R"({"text":"  hello world \n"})"}) {
        service_.start(arguments);
    }
    // A test that does not call this runs without a key, which the failure test uses for its first
    // half.
    void storeKey() const { home_.write(".config/velto/credentials.json", R"({"elevenlabs":"test-key"})"); }
    // Writes a WAV file of 16-bit samples below the home and gives its path.
    QString writeWav(const QString& name, const QByteArray& samples, int rate, int channels) const {
        const auto wav = VoiceprintShield::makeWAV(samples, rate, static_cast<qint16>(channels), 16);
        home_.write(name, wav.value());
        return home_.file(name);
    }
    QStringList requestLog() const { return service_.requestLog(); }
    Upload upload(int number) const {
        // Requests are numbered from 1, in the order in which they arrived.
        const QByteArray bytes = service_.request(number);
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        // The first blank line separates head and body, and its four bytes belong to neither. The
        // last header line in head therefore has no line break after it.
        return {bytes.left(end), bytes.mid(end + 4)};
    }

    TempHome home_;
    test::RecordedCloudService service_{"VELTO_ELEVENLABS_URL"};
};

TEST(TranscribeArguments, OptionsAndFiles) {
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList files;
        std::optional<QString> language;
        bool simulate;
    };
    // The first --language takes the argument after it, even between files. A second one is no
    // longer an option, so it and its value become file names, as does a final one with nothing
    // after it. --simulate-recording is removed wherever and however often it stands.
    const Case cases[] = {
        {"files alone", {"transcribe", "a.wav", "b.m4a"}, {"a.wav", "b.m4a"}, std::nullopt, false},
        {"language between files", {"transcribe", "a.wav", "--language", "zh", "b.wav"}, {"a.wav", "b.wav"}, "zh", false},
        {"simulation anywhere, every time",
         {"transcribe", "--simulate-recording", "a.wav", "--simulate-recording"}, {"a.wav"}, std::nullopt, true},
        {"a final --language is a file", {"transcribe", "a.wav", "--language"}, {"a.wav", "--language"}, std::nullopt, false},
        {"only the first --language counts",
         {"transcribe", "--language", "auto", "--language", "en"}, {"--language", "en"}, "auto", false},
        {"only options", {"transcribe", "--simulate-recording"}, {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TranscribeRequest> request = parseTranscribeArguments(c.arguments);
        ASSERT_TRUE(request.has_value());
        EXPECT_EQ(request->files, c.files);
        EXPECT_EQ(request->language, c.language);
        EXPECT_EQ(request->simulateRecording, c.simulate);
    }
    // No arguments at all give no request, while options without a file still give one with an
    // empty list.
    EXPECT_FALSE(parseTranscribeArguments({"transcribe"}).has_value());
}

TEST_F(TranscribeCommand, UploadsEachFileAsSixteenKilohertzMonoPcm) {
    startService();
    storeKey();
    // The settings ask for German, but "auto" on the command line overrides them. If the settings
    // still counted, language_code would show up in the uploads.
    home_.write(".config/velto/config.json", R"({"voice":{"language":"de"}})");
    // One second at 16 kHz with 2 bytes per sample is 32000 bytes, printed as 31 KB. The second
    // file comes to about 48000 bytes, or 46.9 KB, printed as 46: the size is rounded down to
    // whole units of 1024.
    const QByteArray mono = test::tone(440, 1.0);
    const QString monoPath = writeWav("speech/mono.wav", mono, 16000, 1);
    // 1.5 s of 48 kHz stereo: both channels carry the same tone.
    const QByteArray tone48 = test::tone(440, 1.5, 48000);
    QByteArray stereo;
    // A sample has two bytes, so the loop advances by two and writes each sample once for the left
    // and once for the right channel.
    for (qsizetype at = 0; at < tone48.size(); at += 2)
        stereo += tone48.mid(at, 2) + tone48.mid(at, 2);
    writeWav("speech/stereo.wav", stereo, 48000, 2);

    // The option stands between the files but applies to both. The tilde is resolved by the
    // command, while the heading shows the path as it was typed.
    const test::VeltoRun run = runVelto({"transcribe", monoPath, "--language", "auto", "~/speech/stereo.wav"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QRegularExpression expected(QStringLiteral(
        "^== %1\\n"
        "Audio: 1\\.0s, 31 KB PCM \\(converted in \\d+ ms\\)\\n"
        "Transcribed in \\d+ ms:\\n"
        "hello world\\n"
        "== ~/speech/stereo\\.wav\\n"
        "Audio: 1\\.5s, 46 KB PCM \\(converted in \\d+ ms\\)\\n"
        "Transcribed in \\d+ ms:\\n"
        "hello world\\n$")
                                          .arg(QRegularExpression::escape(monoPath)));
    EXPECT_TRUE(expected.match(QString::fromUtf8(run.out)).hasMatch()) << run.out.toStdString();

    ASSERT_EQ(requestLog().size(), 2);
    // Audio that already has the target format is passed on byte for byte.
    EXPECT_EQ(upload(1).file(), mono);
    // Resampling may add or lose a few samples at the ends. The 128 bytes allow for 64 samples, or
    // 4 ms.
    EXPECT_LE(std::abs(upload(2).file().size() - 48000), 128);
    for (int number : {1, 2}) {
        EXPECT_TRUE(upload(number).head.contains("\r\nxi-api-key: test-key\r\n"));
        EXPECT_EQ(upload(number).field("model_id"), "scribe_v2");
        // Automatic detection is requested by leaving the field out, not by sending "auto".
        EXPECT_FALSE(upload(number).field("language_code").has_value());
    }
}

TEST_F(TranscribeCommand, AGivenLanguageReplacesTheSettingsAndAFinalLanguageOptionIsAFile) {
    startService();
    storeKey();
    const QString path = writeWav("a.wav", test::tone(300, 0.5), 16000, 1);
    // The first file succeeds and the second cannot be read, so one failed file is enough for exit
    // code 1.
    const test::VeltoRun run = runVelto({"transcribe", path, "--language", "zh", "--language"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(requestLog().size(), 1);
    EXPECT_EQ(upload(1).field("language_code"), "zh");
    const QStringList lines = QString::fromUtf8(run.out).split('\n');
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[4], "== --language");
    EXPECT_TRUE(lines[5].startsWith("Cannot read " + QDir::current().absoluteFilePath("--language") + ": "))
        << lines[5].toStdString();
}

TEST_F(TranscribeCommand, FailuresPrintOneLineAndExitWithOne) {
    // The service runs although nothing should reach it: only then does an empty request log prove
    // that nothing was sent.
    startService();
    const QString path = writeWav("a.wav", test::tone(300, 0.5), 16000, 1);
    const test::VeltoRun keyless = runVelto({"transcribe", path});
    EXPECT_EQ(keyless.exitCode, 1);
    EXPECT_EQ(keyless.out, "== " + path.toUtf8() + "\nNo ElevenLabs API key (Settings \u2192 Voice)\n");
    EXPECT_TRUE(requestLog().isEmpty());
    // A file that is not there is the first thing to mend, key or not.
    const QString missing = home_.file("missing.wav");
    const test::VeltoRun keylessMissing = runVelto({"transcribe", missing});
    EXPECT_EQ(keylessMissing.exitCode, 1);
    EXPECT_TRUE(keylessMissing.out.startsWith("== " + missing.toUtf8() + "\nCannot read " + missing.toUtf8() + ": "))
        << keylessMissing.out.toStdString();

    storeKey();
    home_.write("broken.wav", "RIFF\x10\0\0\0WAVEjunk that is not audio");
    const test::VeltoRun corrupt = runVelto({"transcribe", home_.file("broken.wav")});
    EXPECT_EQ(corrupt.exitCode, 1);
    const QString prefix = "== " + home_.file("broken.wav") + "\nCannot read " + home_.file("broken.wav") + ": ";
    EXPECT_TRUE(QString::fromUtf8(corrupt.out).startsWith(prefix)) << corrupt.out.toStdString();
    // The prefix and the final line break alone would be one byte longer than the prefix, so
    // anything above that is an actual reason.
    EXPECT_GT(corrupt.out.size(), prefix.toUtf8().size() + 1);
    EXPECT_TRUE(requestLog().isEmpty());

    // A header that announces 2 GB of audio, over a sparse file: refused before any conversion.
    QByteArray header = VoiceprintShield::makeWAV({}, 16000, 1, 16).value();
    // The field at offset 4 counts everything after the first 8 bytes, which is the data plus 36
    // bytes of header. The field at offset 40 counts the data alone. Both are little-endian in a
    // WAV file, whatever the machine.
    qToLittleEndian<quint32>(36 + 2'000'000'000u, header.data() + 4);
    qToLittleEndian<quint32>(2'000'000'000u, header.data() + 40);
    home_.write("long.wav", header);
    // The file really has the announced length, so the refusal is about duration and not about a
    // false header. At 32000 bytes per second, 2,000,000,000 bytes last 62500 seconds, more than
    // 17 hours.
    ASSERT_TRUE(QFile(home_.file("long.wav")).resize(44 + 2'000'000'000LL));
    const test::VeltoRun longer = runVelto({"transcribe", home_.file("long.wav")});
    EXPECT_EQ(longer.exitCode, 1);
    EXPECT_EQ(longer.out, "== " + home_.file("long.wav").toUtf8() + "\nCannot read " +
                              home_.file("long.wav").toUtf8() +
                              ": The audio is longer than 2 hours, the most that is transcribed at once\n");
    EXPECT_TRUE(requestLog().isEmpty());

    const test::VeltoRun usage = runVelto({"transcribe"});
    // Wrong usage has its own exit code, 2, apart from the 1 of a file that failed.
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.out, "Usage: velto transcribe <audio file>...\n");
}

TEST_F(TranscribeCommand, RefusesAudioThatIsNoRegularFileOrHoldsLessThanItsHeaderAnnounces) {
    startService();
    storeKey();
    // An ordinary open for reading would wait here until somebody writes, so the command has to
    // recognise the kind of file without blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home_.file("pipe.wav")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(home_.path()).mkpath("folder.wav"));
    // The name looks like a WAV file, but what counts is the target of the link, a device that can
    // be read without end.
    ASSERT_TRUE(QFile::link("/dev/zero", home_.file("zero.wav")));
    // A kilobyte of audio under a header that announces 4 GB, in both its chunk sizes or in the data's alone.
    const QByteArray wav = VoiceprintShield::makeWAV(QByteArray(1024, '\0'), 16000, 1, 16).value();
    // 0xFFFFFFF0 is 4294967280 bytes, printed as 4.29 GB. The file itself has 1024 bytes of
    // samples and a header of 44, printed as 1 KB.
    QByteArray bothClaim = wav;
    qToLittleEndian<quint32>(0xFFFF'FFF0u, bothClaim.data() + 4);
    qToLittleEndian<quint32>(0xFFFF'FFF0u - 36, bothClaim.data() + 40);
    home_.write("both.wav", bothClaim);
    // Here the outer size stays true and only the data chunk lies, so a check of the outer size
    // alone would miss it.
    QByteArray dataClaims = wav;
    qToLittleEndian<quint32>(0xFFFF'FFF0u - 36, dataClaims.data() + 40);
    home_.write("data.wav", dataClaims);
    struct Case {
        const char* file;
        QByteArray reason;
    };
    const Case cases[] = {
        {"pipe.wav", "not a regular file"}, // a FIFO without a writer
        {"folder.wav", "not a regular file"},
        {"zero.wav", "not a regular file"}, // endless
        {"both.wav", "The WAV header announces 4.29 GB, but the file holds 1 KB"},
        {"data.wav", "The WAV header announces 4.29 GB, but the file holds 1 KB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray path = home_.file(c.file).toUtf8();
        const test::VeltoRun run = runVelto({"transcribe", home_.file(c.file)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "== " + path + "\nCannot read " + path + ": " + c.reason + "\n");
    }
    // A key is stored in this test, so it is the check of the files that prevented the uploads.
    EXPECT_TRUE(requestLog().isEmpty());
}

TEST_F(TranscribeCommand, PrintsTheClientsMessagesForRejectedUploads) {
    storeKey();
    const QString path = writeWav("a.wav", test::tone(300, 0.5), 16000, 1);
    struct Case {
        QStringList service;
        QByteArray line;
    };
    // A 401 gets a sentence of its own and the answer's body is not shown. For the 429 the status
    // and the body are passed on.
    const Case cases[] = {
        {{"--status", "401", "--body", R"({"detail":"invalid"})"}, "ElevenLabs rejected the API key"},
        {{"--status", "429", "--body", "Too many requests"}, "ElevenLabs error 429: Too many requests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The service is started anew for each case to change what it answers.
        startService(c.service);
        const test::VeltoRun run = runVelto({"transcribe", path});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.endsWith("\n" + c.line + "\n")) << run.out.toStdString();
    }
}

TEST_F(TranscribeCommand, ASimulatedRecordingWarmsUpTheConnectionBeforeTheUpload) {
    startService();
    storeKey();
    const QString path = writeWav("a.wav", test::tone(300, 0.5), 16000, 1);
    const test::VeltoRun run = runVelto({"transcribe", "--simulate-recording", path});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    // The simulated recording sends a HEAD request first, and the upload follows as the second.
    // Without the option the log holds uploads only.
    EXPECT_EQ(requestLog(), (QStringList{"1 0 HEAD /v1/", "2 0 POST /v1/speech-to-text"}));
    // A key is stored, yet the warm-up request goes out without it.
    EXPECT_FALSE(upload(1).head.contains("xi-api-key"));
}

TEST_F(TranscribeCommand, TheServicesControlCharactersAreShownEscaped) {
    storeKey();
    const QString path = writeWav("a.wav", test::tone(300, 0.5), 16000, 1);
    for (const test::ServiceTextCase& c : test::serviceTextCases()) {
        SCOPED_TRACE(c.name);
        // Building the answer as a JSON object escapes control characters properly, so they reach
        // the command as part of the text and not as broken JSON.
        const QJsonObject answer{{"text", c.answer}};
        startService({"--body", QJsonDocument(answer).toJson(QJsonDocument::Compact)});
        const test::VeltoRun piped = runVelto({"transcribe", path});
        EXPECT_EQ(piped.exitCode, 0);
        // The end of the timing line is part of the comparison, so it covers the whole transcript
        // and not just its last characters.
        EXPECT_TRUE(piped.out.endsWith(" ms:\n" + c.forPipe + "\n")) << piped.out.toStdString();
        // The same answer is printed again with a terminal as output, because the expected form
        // may differ from that for a pipe.
        const test::VeltoRun shown = test::runVeltoOnTerminal({"transcribe", path});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(shown.out.endsWith(" ms:\n" + c.onTerminal + "\n")) << shown.out.toStdString();
    }
}

} // namespace
} // namespace velto
