// Dictation's own share of the wait after the user stops speaking, against the bare network exchange that
// it cannot avoid, both with the same fake speech service (the built velto-fake-cloud, in a process of its
// own, answering uploads 300 ms late and the realtime commit 300 ms late). Each iteration runs both sides,
// in turn first; the counters give each side's median in milliseconds and the median of the iterations'
// ratios of dictation's time to the bare time.
//   - Upload: a 10 s recording, disguise off, from stop() until the transcript is delivered (on the
//     clipboard: this run has no focused window), against a bare QNetworkAccessManager POST of the same body
//     and headers until its whole answer is read.
//   - Streaming: from stop() until the final text is delivered, against a bare QWebSocket that sends the same
//     commit and receives the committed segment.
//   - Memory: the most resident memory that a 300 s recording adds, from its start through its upload,
//     against the recording's 9.6 MB.
// The microphone is a stand-in that hands the recorder 16 kHz mono buffers at once; a short pause after the
// start stands for the user speaking, so that the connection warm-up is done, as in any real dictation.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/dictation_bench
#include "base/child_process.h"
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "paired_times.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "speech_samples.h"
#include "support/cloud/fake_cloud_program.h"
#include "velto/cloud/http_session.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/text_inserter.h"
#include "velto/theme/theme_manager.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/eleven_labs_speech.h"
#include "velto/voice/media_ducking.h"
#include "velto/voice/voice_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace {

using namespace velto;
using bench::BareUpload;
using bench::bytesPerSecond;
using bench::PairedTimes;
using bench::runBoth;
using bench::secondsOf;
using bench::syntheticPcm;
using bench::waitFor;

constexpr int serviceDelayMs = 300;
const QString transcript = QStringLiteral("done");
const QByteArray committedFrame = R"({"message_type":"committed_transcript","text":"done"})";

test::FakeCloudProgram* service = nullptr;

void pause(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    waitFor([&] { return timer.elapsed() >= milliseconds; }, milliseconds + 1000);
}

// A microphone of 16 kHz mono samples that the benchmark speaks into, handing on whole buffers at once.
class Microphone final : public AudioDevices {
public:
    std::unique_ptr<AudioCapture> openDefaultInput() override { return std::make_unique<Capture>(*this); }
    std::optional<QString> play(const QByteArray&, const AudioFormat&) override { return std::nullopt; }
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray&, const AudioFormat&, PlaybackEnd,
                                                QString* error) override {
        if (error)
            *error = QStringLiteral("the benchmark's microphone plays nothing");
        return nullptr;
    }

    void speak(const QByteArray& pcm) {
        const std::lock_guard lock(mutex_);
        if (!onBuffer_)
            return;
        const qsizetype bufferBytes = qsizetype(AudioCapture::framesPerBuffer) * 2;
        for (qsizetype at = 0; at < pcm.size(); at += bufferBytes) {
            const QByteArray piece = pcm.mid(at, bufferBytes);
            onBuffer_({format, std::as_bytes(std::span(piece.constData(), std::size_t(piece.size())))});
        }
    }

    static constexpr AudioFormat format{16000, 1, AudioFormat::Sample::int16};

private:
    class Capture final : public AudioCapture {
    public:
        explicit Capture(Microphone& microphone)
            : microphone_(microphone) {}
        ~Capture() override { stop(); }
        AudioFormat format() const override { return Microphone::format; }
        std::optional<QString> start(BufferHandler onBuffer) override {
            const std::lock_guard lock(microphone_.mutex_);
            microphone_.onBuffer_ = std::move(onBuffer);
            return std::nullopt;
        }
        QByteArray stop() override {
            const std::lock_guard lock(microphone_.mutex_);
            microphone_.onBuffer_ = nullptr;
            return {};
        }
        std::optional<QString> interruption() const override { return std::nullopt; }

    private:
        Microphone& microphone_;
    };

    std::mutex mutex_;
    AudioCapture::BufferHandler onBuffer_;
};

// Dictation as the agent makes it, but for the microphone, with nowhere to paste.
struct Dictating {
    explicit Dictating(bool streaming) {
        VoiceConfig config;
        config.enabled = true;
        config.streaming = streaming;
        config.duckMedia = false;
        config.disguise = VoiceprintShield::Disguise::off;
        controller = std::make_unique<VoiceController>(
            config, VoiceServices{
                        .recorder = recorder,
                        .microphone = *platform.microphone,
                        .permissions = permissions,
                        .speech = speech,
                        .apiKey = [] { return std::optional<QString>(QStringLiteral("bench-key")); },
                        .otherDictationRuns = [] { return false; },
                        .hasEditableFocus = [] { return false; },
                        .focusedWindow = [] { return std::optional<WindowHandle>(); },
                        .ducking = ducking,
                        .inserter = inserter,
                        .theme = theme,
                        .scheduler = scheduler,
                    });
        controller->setHooks({.captureEscape = [](bool) {},
                              .transform = {},
                              .willTransform = [] { return false; },
                              .onTranscript = [this](const QString& text) { delivered = text; }});
    }

    // Records `pcm` and gives the seconds from the stop until the transcript was delivered; nothing when
    // none was.
    std::optional<double> dictate(const QByteArray& pcm) {
        delivered.reset();
        controller->start();
        if (controller->state() != Dictation::State::recording)
            return std::nullopt;
        microphone.speak(pcm);
        pause(2 * serviceDelayMs);
        QElapsedTimer timer;
        timer.start();
        controller->stop();
        if (!waitFor([&] { return controller->state() == Dictation::State::idle; }) ||
            delivered != transcript)
            return std::nullopt;
        return secondsOf(timer);
    }

    PlatformServices platform = createLinuxPlatformServices();
    QtScheduler scheduler;
    ThreadPoolExecutor executor;
    ChildRunner runner;
    ThemeManager theme;
    const ProcProcessTable processes;
    Clipboard clipboard{*platform.pasteboard, *platform.keySynthesizer, *platform.focusedApplication,
                        processes, executor};
    TextInserter inserter{clipboard, *platform.keySynthesizer, *platform.inputSources, scheduler,
                          *platform.accessibilityTrust};
    Permissions permissions{*platform.microphone, *platform.systemSettings};
    Microphone microphone;
    AudioRecorder recorder{microphone};
    HttpSession http{scheduler};
    ElevenLabsSpeech speech{http, scheduler, service->origin(), service->webSocketOrigin()};
    MediaDucking ducking{{runner, executor, scheduler, QString()}};
    std::unique_ptr<VoiceController> controller;
    std::optional<QString> delivered;
};

void BM_UploadStopToText10s(benchmark::State& state) {
    Dictating dictation(false);
    const QByteArray pcm = syntheticPcm(10);
    const ElevenLabs client(dictation.http, service->origin());
    const HttpRequest request = client.request(pcm, "bench-key", VoiceConfig());
    BareUpload bare(request);
    PairedTimes times;
    for (auto _ : state) {
        const auto viaDictation = [&] { return dictation.dictate(pcm); };
        const auto viaBare = [&] { return bare.seconds(); };
        if (!runBoth(state, times, viaDictation, viaBare))
            return state.SkipWithError("a dictation or an upload failed");
    }
    times.report(state);
}
BENCHMARK(BM_UploadStopToText10s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_StreamingStopToText(benchmark::State& state) {
    Dictating dictation(true);
    const QByteArray pcm = syntheticPcm(2);
    const QUrl url = ElevenLabsRealtime::endpoint(service->webSocketOrigin(), VoiceConfig());
    PairedTimes times;
    for (auto _ : state) {
        const auto viaDictation = [&] { return dictation.dictate(pcm); };
        const auto viaBare = [&]() -> std::optional<double> {
            QWebSocket socket;
            bool committed = false;
            QObject::connect(&socket, &QWebSocket::textMessageReceived,
                             [&](const QString& message) { committed = message.contains("committed"); });
            QNetworkRequest request(url);
            request.setRawHeader("xi-api-key", "bench-key");
            socket.open(request);
            if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
                return std::nullopt;
            QElapsedTimer timer;
            timer.start();
            socket.sendTextMessage(QStringLiteral(R"({"message_type":"commit"})"));
            if (!waitFor([&] { return committed; }))
                return std::nullopt;
            return secondsOf(timer);
        };
        if (!runBoth(state, times, viaDictation, viaBare))
            return state.SkipWithError("a dictation or a commit failed");
    }
    times.report(state);
}
BENCHMARK(BM_StreamingStopToText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes.
double statusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

// Starts the peak of the resident memory afresh from the present.
void resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

void BM_Recording300sMemory(benchmark::State& state) {
    Dictating dictation(false);
    const QByteArray second = syntheticPcm(1);
    // What any dictation takes once (the status pill, the connection) is not the recording's.
    if (!dictation.dictate(second))
        return state.SkipWithError("the warm-up dictation failed");
    double added = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const double before = statusBytes("VmRSS");
        dictation.controller->start();
        for (int seconds = 0; seconds < 300; ++seconds)
            dictation.microphone.speak(second);
        pause(2 * serviceDelayMs);
        const double recorded = statusBytes("VmHWM") - before;
        state.counters["recording_mb"] = recorded / 1e6;
        dictation.controller->stop();
        // The kernel's peak is kept per thread and summed now and then: the highest reading counts.
        added = std::max(recorded, statusBytes("VmHWM") - before);
        if (!waitFor([&] { return dictation.controller->state() == Dictation::State::idle; }))
            return state.SkipWithError("the upload got no answer");
        added = std::max(added, statusBytes("VmHWM") - before);
    }
    // The peak from the start through the stop and the upload.
    state.counters["added_mb"] = added / 1e6;
    state.counters["ratio"] = added / (300.0 * bytesPerSecond);
}
BENCHMARK(BM_Recording300sMemory)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The status pill is a widget; no display is needed for it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    test::FakeCloudProgram fake({"--body", R"({"text":"done"})", "--header", "Content-Type: application/json",
                                 "--delay-ms", QString::number(serviceDelayMs), "--reply-to",
                                 R"("message_type":"commit")", QString::fromUtf8(committedFrame),
                                 "--reply-delay-ms", QString::number(serviceDelayMs)});
    if (fake.origin().isEmpty())
        return 1;
    service = &fake;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
