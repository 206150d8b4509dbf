/*
 * Runs a private pulseaudio as a child program and drives it with PulseAudio's own command-line
 * tools. The constructor points PULSE_SERVER at a socket in the runtime folder, starts the server
 * and polls it with pactl until it answers. After that, speech goes in through the microphone's
 * pipe, what is played can be recorded from the null sink's monitor, and streams and volume are
 * read out of pactl's text. The tools get no server address as an argument, so these methods
 * depend on PULSE_SERVER staying as the constructor set it.
 */
#include "support/pulse_audio_server.h"

#include "base/child_process.h"
#include "support/audio_samples.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

// Bounds the wait for the server's start and, separately, each single run of pactl.
constexpr int startTimeoutMs = 10000;

} // namespace

PulseAudioServer::PulseAudioServer(const QString& runtimeFolder, int rate, int channels)
    : socket_(runtimeFolder + QStringLiteral("/pulse-native"))
    , microphone_(runtimeFolder + QStringLiteral("/microphone"))
    , rate_(rate)
    , channels_(channels) {
    // Set before the wait below, whose pactl finds the server through this variable.
    serverAddress_ = std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + QFile::encodeName(socket_));
    // The server without the test's display: it offers itself on the session bus, and a bus client with a
    // display and no bus starts a bus of its own through the X server, which outlives the test.
    server_ = std::make_unique<BackgroundProgram>(
        QStringLiteral("env"),
        QStringList{QStringLiteral("--unset=DISPLAY"), QStringLiteral("pulseaudio"), QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                    QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                    QStringLiteral("--log-level=error"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_,
                    QStringLiteral("-L"),
                    QStringLiteral(
                        "module-pipe-source source_name=microphone format=s16le rate=%1 channels=%2 file=%3")
                        .arg(rate)
                        .arg(channels)
                        .arg(microphone_),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers")});
    // An early exit ends the wait too, so a server that cannot start does not use up the whole
    // timeout.
    running_ = QTest::qWaitFor(
        [this] { return server_->hasExited() || pactl({QStringLiteral("info")}).has_value(); },
        startTimeoutMs);
    // The wait also succeeds when the server has exited, so that case is taken out here.
    running_ = running_ && !server_->hasExited();
    EXPECT_TRUE(running_) << "pulseaudio did not start";
}

// Members go in reverse order of declaration: PULSE_SERVER gets its previous value back before the
// server goes.
PulseAudioServer::~PulseAudioServer() = default;

void PulseAudioServer::stop() {
    // PULSE_SERVER stays set, so later clients fail to connect instead of reaching another server.
    server_.reset();
    running_ = false;
}

void PulseAudioServer::speak(const QByteArray& frames) const {
    // The server holds the pipe open for reading, so opening it for writing does not wait.
    QFile pipe(microphone_);
    // A failed assertion returns from this method only; the calling test goes on unless it checks
    // for fatal failures.
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << pipe.errorString().toStdString();
    ASSERT_EQ(pipe.write(frames), frames.size());
}

std::optional<QString> PulseAudioServer::pactl(const QStringList& arguments) const {
    const ChildResult result = runChild({.program = QStandardPaths::findExecutable(QStringLiteral("pactl")),
                                         .arguments = arguments,
                                         .limit = std::chrono::milliseconds(startTimeoutMs)});
    if (!result)
        return std::nullopt;
    return QString::fromUtf8(result.value());
}

int PulseAudioServer::streams(const QString& kind) const {
    const QString list = pactl({QStringLiteral("list"), QStringLiteral("short"), kind}).value_or(QString());
    // The short listing has one line for each stream, so two streams give two line feeds and 2. A
    // failed pactl gives an empty text and counts as 0.
    return static_cast<int>(list.count(u'\n'));
}

int PulseAudioServer::recordStreams() const {
    return streams(QStringLiteral("source-outputs"));
}

int PulseAudioServer::playStreams() const {
    return streams(QStringLiteral("sink-inputs"));
}

std::unique_ptr<BackgroundProgram> PulseAudioServer::listen(const QString& file) const {
    // PulseAudio names a sink's monitor after the sink, so this must match the sink_name given at
    // the start.
    return std::make_unique<BackgroundProgram>(
        QStandardPaths::findExecutable(QStringLiteral("parec")),
        QStringList{QStringLiteral("--device=speakers.monitor"), QStringLiteral("--rate=16000"),
                    QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--file-format=wav"), file});
}

int PulseAudioServer::sinkVolume() const {
    const QString listing =
        pactl({QStringLiteral("get-sink-volume"), QStringLiteral("@DEFAULT_SINK@")}).value_or(QString());
    // From "Volume: front-left: 39322 /  60% / ..." the text before the first percent sign ends in
    // " 60", and its last word gives 60.
    const qsizetype percent = listing.indexOf(u'%');
    return percent < 0 ? -1 : listing.left(percent).split(u' ').last().toInt();
}

QByteArray PulseAudioServer::speech(const QString& text, int rate, int channels) {
    const QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("speech.wav"));
    if (!runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wav, text}))
        return {};
    // Raw output has no header, so the bytes are frames from the first one on: 16000 Hz with 2
    // channels gives 64000 bytes a second.
    return runTool(QStringLiteral("sox"),
                   {wav, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-e"),
                    QStringLiteral("signed-integer"), QStringLiteral("-b"), QStringLiteral("16"),
                    QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                    QString::number(channels), QStringLiteral("-")})
        .value_or(QByteArray());
}

} // namespace velto::test
