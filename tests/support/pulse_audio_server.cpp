#include "support/pulse_audio_server.h"

#include "support/audio_samples.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

constexpr int startTimeoutMs = 10000;

} // namespace

PulseAudioServer::PulseAudioServer(const QString& runtimeFolder, int rate, int channels)
    : socket_(runtimeFolder + QStringLiteral("/pulse-native"))
    , microphone_(runtimeFolder + QStringLiteral("/microphone"))
    , rate_(rate)
    , channels_(channels) {
    serverAddress_ = std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + QFile::encodeName(socket_));
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
         QStringLiteral("--log-level=error"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket_, QStringLiteral("-L"),
         QStringLiteral("module-pipe-source source_name=microphone format=s16le rate=%1 channels=%2 file=%3")
             .arg(rate)
             .arg(channels)
             .arg(microphone_),
         QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers")});
    running_ = server_.waitForStarted(startTimeoutMs) &&
               QTest::qWaitFor([this] { return server_.state() != QProcess::Running || pactl({"info"}); },
                               startTimeoutMs) &&
               server_.state() == QProcess::Running;
    EXPECT_TRUE(running_) << "pulseaudio did not start";
}

PulseAudioServer::~PulseAudioServer() {
    if (server_.state() == QProcess::Running) {
        server_.terminate();
        if (!server_.waitForFinished(startTimeoutMs))
            server_.kill();
    }
    server_.waitForFinished(startTimeoutMs);
}

void PulseAudioServer::speak(const QByteArray& frames) const {
    // The server holds the pipe open for reading, so opening it for writing does not wait.
    QFile pipe(microphone_);
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) << pipe.errorString().toStdString();
    ASSERT_EQ(pipe.write(frames), frames.size());
}

std::optional<QString> PulseAudioServer::pactl(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(startTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PulseAudioServer::recordStreams() const {
    const QString list = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                             .value_or(QString());
    return static_cast<int>(list.count(u'\n'));
}

QByteArray PulseAudioServer::speech(const QString& text, int rate, int channels) {
    const std::optional<QByteArray> wav = runTool(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), text});
    if (!wav)
        return {};
    const std::optional<QByteArray> frames =
        runTool(QStringLiteral("sox"),
            {QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("-"), QStringLiteral("-t"),
             QStringLiteral("raw"), QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-b"),
             QStringLiteral("16"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
             QString::number(channels), QStringLiteral("-")},
            *wav);
    return frames.value_or(QByteArray());
}

} // namespace velto::test
