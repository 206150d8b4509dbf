// The settings model over a running agent, on a private Xvfb display with a private home:
//   - a slider dragged through 100 steps, each step edited, saved and handed to the agent (which fans it out
//     to its controllers), against 100 bare saves of the same configurations: at most 1.3 times as long;
//   - a Markdown setting changed, with the sample's page built again, against a bare render of the sample
//     with a kept renderer and its page: at most 1.5 times as long. A setting of the page's look (the line
//     height here) keeps the body the model rendered before; the line-break setting renders it again;
//   - reload() as the window opens, against the outside queries it makes (tmux's current window, the browser
//     host's registration, the two stored keys): at most 1.5 times as long;
//   - the voice audition's stop of a 3.5 s recording until its disguised playback has started, against the
//     disguise and the WAV file's write alone: at most 1.2 times as long (the audio service here hands the
//     recording over at once and starts playbacks at once, so the figure is the model's own work);
//   - the audition's peak memory, from the recording's start to its playback: under three times the sample
//     plus 8 MB;
//   - the resident memory that a model adds to the running agent once it has rendered both preview samples,
//     Markdown and JSON (a first Markdown renderer loads the script engine): under 40 MB.
// The counters are medians of paired iterations ("ratio" is the figure to read).
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/settings_model_bench
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_preview.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"
#include "velto/config/config_file.h"
#include "velto/multiplexers/tmux.h"
#include "velto/settings/model/settings_model.h"
#include "velto/voice/voiceprint_shield.h"

#include "paired_times.h"
#include "resident_memory.h"
#include "settings_agent.h"
#include "speech_samples.h"
#include "x11_desktop.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr int dragSteps = 100;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The longest audition recording: 3.5 s of 16 kHz PCM.
QByteArray auditionSample() {
    static const QByteArray sample = bench::syntheticPcm(4).left(7 * bench::bytesPerSecond / 2);
    return sample;
}

// An audio service whose recordings hand over the audition's longest sample when they stop, and whose
// playbacks start at once and never end.
class InstantAudio final : public AudioDevices {
public:
    std::unique_ptr<AudioCapture> openDefaultInput() override { return std::make_unique<Input>(); }
    std::optional<QString> play(const QByteArray&, const AudioFormat&) override { return std::nullopt; }
    std::unique_ptr<AudioPlayback> startPlaying(const QByteArray&, const AudioFormat&, PlaybackEnd,
                                                QString*) override {
        return std::make_unique<AudioPlayback>();
    }

private:
    class Input final : public AudioCapture {
    public:
        AudioFormat format() const override { return {16000, 1, AudioFormat::Sample::int16}; }
        std::optional<QString> start(BufferHandler) override { return std::nullopt; }
        QByteArray stop() override { return auditionSample(); }
        std::optional<QString> interruption() const override { return std::nullopt; }
    };
};

void BM_SliderDragThroughTheEditPath(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    bench::SettingsAgent agent;
    const QString bareFile = bench::home().folder.filePath("bare.json");
    bench::PairedTimes times;
    int round = 0;
    for (auto _ : state) {
        // Every step is a real change: the drags go up and down in turn.
        const int base = (round++ % 2) * dragSteps + 10;
        const bool ran = bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                for (int step = 0; step < dragSteps; ++step)
                    agent.model->edit([size = base + step](Config& config) { config.markdown.fontSize = size; });
                return secondsSince(start);
            },
            [&]() -> std::optional<double> {
                Config config = agent.model->config();
                // Saved as the window saves: its changes over what the file holds.
                ConfigFileSaver saver(bareFile, config);
                const Clock::time_point start = Clock::now();
                for (int step = 0; step < dragSteps; ++step) {
                    config.markdown.fontSize = base + step;
                    if (std::holds_alternative<ConfigSaveError>(saver.save(config)))
                        return std::nullopt;
                }
                return secondsSince(start);
            });
        if (!ran) {
            state.SkipWithError("a save failed");
            return;
        }
    }
    times.report(state);
}

void BM_MarkdownEditWithItsSample(benchmark::State& state, void (*edit)(MarkdownConfig& section, int round)) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const std::optional<MarkdownAssets> assets = MarkdownAssets::locate();
    auto created = assets ? MarkdownRenderer::create(*assets)
                          : MarkdownResult<std::unique_ptr<MarkdownRenderer>>(MarkdownError::missingAsset("render.js"));
    if (!std::holds_alternative<std::unique_ptr<MarkdownRenderer>>(created)) {
        state.SkipWithError("no Markdown renderer");
        return;
    }
    const std::unique_ptr<MarkdownRenderer> renderer = std::move(std::get<0>(created));
    bench::SettingsAgent agent;
    // The model's renderer is built by its first render, outside the timing.
    agent.model->refreshMarkdown();
    bench::PairedTimes times;
    int round = 0;
    for (auto _ : state) {
        bench::runBoth(
            state, times,
            [&, round = round++]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                agent.model->edit([edit, round](Config& config) { edit(config.markdown, round); });
                return secondsSince(start);
            },
            [&]() -> std::optional<double> {
                MarkdownConfig config = agent.model->config().markdown;
                const Clock::time_point start = Clock::now();
                const auto body = renderer->render(MarkdownSample::text, config.breaks);
                benchmark::DoNotOptimize(MarkdownPreview::page(std::get<QString>(body), "Preview", config, *assets,
                                                               std::nullopt, std::nullopt, false));
                return secondsSince(start);
            });
    }
    times.report(state);
    state.counters["ratio_at_most"] = 1.5;
}

void BM_ReloadAgainstItsQueries(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    bench::SettingsAgent agent;
    // The model list and the renderer come once; the pane detection runs in the background.
    agent.model->reload();
    SafariExtension& browser = *agent.services.platform.safariExtension;
    bench::PairedTimes times;
    for (auto _ : state) {
        bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                agent.model->reload();
                return secondsSince(start);
            },
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                benchmark::DoNotOptimize(Tmux::currentWindowInfo(std::nullopt, std::nullopt));
                benchmark::DoNotOptimize(browser.state());
                benchmark::DoNotOptimize(agent.shell.credentials.get(QStringLiteral("elevenlabs")));
                benchmark::DoNotOptimize(agent.shell.credentials.get(QStringLiteral("openrouter")));
                return secondsSince(start);
            });
    }
    times.report(state);
}

void BM_AuditionStopToPlaybackAgainstDisguiseAndWrite(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    bench::SettingsAgent agent(/*withModel=*/true, std::make_unique<InstantAudio>());
    SettingsModel& model = *agent.model;
    const VoiceConfig voice = model.config().voice;
    const QString bareFile = bench::home().folder.filePath("bare.wav");
    bench::PairedTimes times;
    for (auto _ : state) {
        const bool ran = bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                model.startAuditionRecord();
                const Clock::time_point start = Clock::now();
                model.stopAuditionRecordAndPlay();
                const double seconds = secondsSince(start);
                if (model.auditionState() != SettingsModel::AuditionState::playing)
                    return std::nullopt;
                model.stopAuditionPlayback();
                return seconds;
            },
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                const QByteArray pcm = VoiceprintShield::apply(auditionSample(), voice.disguise, voice.pitchShift,
                                                               voice.pitchJitter, voice.tempoJitter);
                const AudioResult wav = VoiceprintShield::makeWAV(pcm, 16000, 1, 16);
                QFile file(bareFile);
                if (!wav || !file.open(QIODevice::WriteOnly) || file.write(wav.value()) != wav.value().size())
                    return std::nullopt;
                file.close();
                return secondsSince(start);
            });
        if (!ran) {
            state.SkipWithError(qPrintable(QStringLiteral("the audition did not play: ") +
                                           model.auditionStatusMessage()));
            return;
        }
    }
    times.report(state);
    state.counters["ratio_at_most"] = 1.2;
}

// The process's peak resident memory since the last reset, in megabytes; 0 when it cannot be read.
double peakMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// Makes the current resident memory the peak again.
bool resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

void BM_AuditionPeakMemory(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    bench::SettingsAgent agent(/*withModel=*/true, std::make_unique<InstantAudio>());
    SettingsModel& model = *agent.model;
    double added = 0;
    for (auto _ : state) {
        if (!resetPeak()) {
            state.SkipWithError("the peak memory cannot be reset");
            return;
        }
        const double before = bench::residentMegabytes();
        model.startAuditionRecord();
        model.stopAuditionRecordAndPlay();
        added = peakMegabytes() - before;
        model.stopAuditionPlayback();
    }
    state.counters["peak_added_MB"] = added;
    state.counters["limit_MB"] = 3.0 * double(auditionSample().size()) / (1024 * 1024) + 8;
}

void BM_ModelWithBothSamplesResidentMemory(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    bench::SettingsAgent agent(/*withModel=*/false);
    double added = 0;
    for (auto _ : state) {
        const double before = bench::residentMegabytes();
        agent.makeModel();
        agent.model->refreshMarkdown();
        agent.model->refreshJSON();
        added = bench::residentMegabytes() - before;
        if (agent.model->markdownPreviewHTML().startsWith(QStringLiteral("<pre>")) ||
            agent.model->jsonPreviewHTML().isEmpty()) {
            state.SkipWithError("a sample was not rendered");
            return;
        }
    }
    state.counters["added_MB"] = added;
}

} // namespace

// First, before any other benchmark has loaded the script engine into the process.
BENCHMARK(BM_ModelWithBothSamplesResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditionPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditionStopToPlaybackAgainstDisguiseAndWrite)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(BM_ReloadAgainstItsQueries)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SliderDragThroughTheEditPath)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Every round is a real change.
BENCHMARK_CAPTURE(BM_MarkdownEditWithItsSample, lineHeight,
                  [](MarkdownConfig& section, int round) { section.lineHeight = 1.64 + round % 8 / 100.0; })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_MarkdownEditWithItsSample, breaks,
                  [](MarkdownConfig& section, int) { section.breaks = !section.breaks; })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

int main(int argc, char** argv) {
    return velto::bench::runWidgetBenchmarks(argc, argv, [] { velto::bench::home(); });
}
