// The speech-to-text clients against bare Qt clients sending the same bytes to the same fake service (the
// built velto-fake-cloud, in a process of its own). Each iteration runs both sides, in turn first, so their
// ratio comes from one run under the same conditions; the counters give the median of each side in
// milliseconds and the median of the iterations' ratios of the client's time to the bare time.
//   - Upload: 60 s of 16 kHz PCM through ElevenLabs::transcribe, against a bare QNetworkAccessManager POST
//     of the same body and headers; both until the whole answer is read.
//   - Streaming: 300 s of audio in 85 ms chunks through ElevenLabsRealtime (Base64 and JSON per chunk
//     included), against a bare QWebSocket sending the same finished frames; both from opening the
//     connection until the answer to the final commit arrives (finish() returns it; the bare socket
//     receives it).
//   - Finish: on an open session, finish() until it returns the committed segment, against a bare
//     QWebSocket sending the same commit until it receives the same committed frame.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/speech_bench
#include "base/qt_scheduler.h"
#include "paired_times.h"
#include "speech_samples.h"
#include "support/cloud/fake_cloud_program.h"
#include "velto/cloud/http_session.h"
#include "velto/config/voice_config.h"
#include "velto/voice/eleven_labs.h"
#include "velto/voice/eleven_labs_realtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace velto;
using bench::BareUpload;
using bench::bytesPerSecond;
using bench::PairedTimes;
using bench::runBoth;
using bench::secondsOf;
using bench::syntheticPcm;
using bench::waitFor;

// One capture buffer of 4096 frames at 48 kHz, converted.
constexpr int chunkBytes = 2730;
// A chunk whose Base64 text ("UElORw==") the fake answers with a partial transcript: the sign that a
// connection is open and streaming.
const QByteArray probeChunk = "PING";
const QByteArray committedFrame = R"({"message_type":"committed_transcript","text":"done"})";

test::FakeCloudProgram* service = nullptr;

void BM_Upload60s(benchmark::State& state) {
    QtScheduler scheduler;
    HttpSession session(scheduler);
    const ElevenLabs client(session, service->origin());
    const QByteArray pcm = syntheticPcm(60);
    const VoiceConfig config;
    const HttpRequest request = client.request(pcm, "bench-key", config);
    BareUpload bare(request);
    PairedTimes times;
    for (auto _ : state) {
        const auto viaClient = [&]() -> std::optional<double> {
            QElapsedTimer timer;
            timer.start();
            std::optional<ElevenLabs::Outcome> result;
            CallHandle call =
                client.transcribe(pcm, "bench-key", config, [&](ElevenLabs::Outcome r) { result = r; });
            if (!waitFor([&] { return result.has_value(); }) || !result->ok())
                return std::nullopt;
            return secondsOf(timer);
        };
        const auto viaBare = [&] { return bare.seconds(); };
        if (!runBoth(state, times, viaClient, viaBare))
            return state.SkipWithError("an upload failed");
    }
    times.report(state);
}
BENCHMARK(BM_Upload60s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// A bare WebSocket to the realtime path that counts the frames it receives and notes when the first
// committed one arrived.
class BareSocket final {
public:
    explicit BareSocket(const QUrl& url) {
        QObject::connect(&socket_, &QWebSocket::connected, [this] { connected_ = true; });
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& message) {
            if (!message.contains(QLatin1String("committed_transcript"))) {
                ++partials_;
            } else if (committedAt_ < 0) {
                committedAt_ = secondsOf(since_);
            }
        });
        QNetworkRequest request(url);
        request.setRawHeader("xi-api-key", "bench-key");
        since_.start();
        socket_.open(request);
    }
    QWebSocket& socket() { return socket_; }
    bool connected() const { return connected_; }
    int partials() const { return partials_; }
    // Restarts the clock of committedAt().
    void restartClock() { since_.restart(); }
    bool committed() const { return committedAt_ >= 0; }
    // Seconds from the clock's start to the first committed frame; negative before one came.
    double committedAt() const { return committedAt_; }

private:
    QWebSocket socket_;
    QElapsedTimer since_;
    bool connected_ = false;
    int partials_ = 0;
    double committedAt_ = -1;
};

// The text frame the client sends for one chunk.
QString chunkFrame(const QByteArray& chunk) {
    return QStringLiteral(
               R"({"audio_base_64":"%1","commit":false,"message_type":"input_audio_chunk","sample_rate":16000})")
        .arg(QString::fromLatin1(chunk.toBase64()));
}

const QString commitFrame = QStringLiteral(R"({"message_type":"commit"})");

// Calls finish() and gives the time on `timer` when it returned the final segment; nothing when it returned
// none.
std::optional<double> finishedAt(ElevenLabsRealtime& session, const QElapsedTimer& timer) {
    std::optional<QString> last;
    double returnedAt = 0;
    session.finish([&](const QString& text) {
        last = text;
        returnedAt = secondsOf(timer);
    });
    if (!waitFor([&] { return last.has_value(); }) || *last != QLatin1String("done"))
        return std::nullopt;
    return returnedAt;
}

// Sends the commit and gives the time on the socket's clock when the committed frame arrived; nothing when
// none did.
std::optional<double> committedAt(BareSocket& bare) {
    bare.socket().sendTextMessage(commitFrame);
    if (!waitFor([&] { return bare.committed(); }))
        return std::nullopt;
    bare.socket().close();
    return bare.committedAt();
}

void BM_Stream300s(benchmark::State& state) {
    QtScheduler scheduler;
    const QByteArray pcm = syntheticPcm(300);
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < pcm.size(); at += chunkBytes)
        chunks.push_back(pcm.mid(at, chunkBytes));
    std::vector<QString> frames;
    for (const QByteArray& chunk : chunks)
        frames.push_back(chunkFrame(chunk));
    const QUrl url = ElevenLabsRealtime::endpoint(service->webSocketOrigin(), VoiceConfig());
    PairedTimes times;
    for (auto _ : state) {
        const auto viaClient = [&]() -> std::optional<double> {
            QElapsedTimer timer;
            timer.start();
            ElevenLabsRealtime session("bench-key", VoiceConfig(), scheduler, service->webSocketOrigin());
            session.connect();
            for (const QByteArray& chunk : chunks)
                session.sendAudio(chunk);
            return finishedAt(session, timer);
        };
        const auto viaBare = [&]() -> std::optional<double> {
            BareSocket bare(url);
            if (!waitFor([&] { return bare.connected(); }))
                return std::nullopt;
            for (const QString& frame : frames)
                bare.socket().sendTextMessage(frame);
            return committedAt(bare);
        };
        if (!runBoth(state, times, viaClient, viaBare))
            return state.SkipWithError("a stream got no final segment");
    }
    state.counters["chunks"] = static_cast<double>(chunks.size());
    times.report(state);
}
BENCHMARK(BM_Stream300s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Finish(benchmark::State& state) {
    QtScheduler scheduler;
    const QUrl url = ElevenLabsRealtime::endpoint(service->webSocketOrigin(), VoiceConfig());
    PairedTimes times;
    for (auto _ : state) {
        const auto viaClient = [&]() -> std::optional<double> {
            ElevenLabsRealtime session("bench-key", VoiceConfig(), scheduler, service->webSocketOrigin());
            bool streaming = false;
            session.onPartial = [&](const QString&) { streaming = true; };
            session.connect();
            session.sendAudio(probeChunk);
            if (!waitFor([&] { return streaming; }))
                return std::nullopt;
            QElapsedTimer timer;
            timer.start();
            return finishedAt(session, timer);
        };
        const auto viaBare = [&]() -> std::optional<double> {
            BareSocket bare(url);
            if (!waitFor([&] { return bare.connected(); }))
                return std::nullopt;
            bare.socket().sendTextMessage(chunkFrame(probeChunk));
            if (!waitFor([&] { return bare.partials() == 1; }))
                return std::nullopt;
            bare.restartClock();
            return committedAt(bare);
        };
        if (!runBoth(state, times, viaClient, viaBare))
            return state.SkipWithError("a commit got no committed segment");
    }
    times.report(state);
}
BENCHMARK(BM_Finish)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The fake service: HTTP answers 200 with a transcript at once; WebSocket commits are answered with a
    // committed segment and the probe chunk with a partial one.
    test::FakeCloudProgram fake(
        {"--body", R"({"text":"done"})", "--header", "Content-Type: application/json", "--reply-to",
         R"("message_type":"commit")", QString::fromUtf8(committedFrame), "--reply-to",
         QString::fromLatin1(probeChunk.toBase64()), R"({"message_type":"partial_transcript","text":"p"})"});
    if (fake.origin().isEmpty())
        return 1;
    service = &fake;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
