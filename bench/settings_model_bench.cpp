// The settings model over a running agent, on a private Xvfb display with a private home:
//   - a slider dragged through 100 steps, each step edited, saved and handed to the agent (which fans it out
//     to its controllers), against 100 bare saves of the same configurations: at most 1.3 times as long;
//   - a Markdown setting changed, with the sample's page built again, against a bare render of the sample
//     with a kept renderer and its page: at most 1.5 times as long. A setting of the page's look (the line
//     height here) keeps the body the model rendered before; the line-break setting renders it again;
//   - reload() as the window opens, against the outside queries it makes (tmux's current window, the browser
//     host's registration, the two stored keys): at most 1.5 times as long;
//   - the resident memory that a model adds to the running agent once it has rendered both preview samples,
//     Markdown and JSON (a first Markdown renderer loads the script engine): under 40 MB.
// The counters are medians of paired iterations ("ratio" is the figure to read).
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/settings_model_bench
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_preview.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"
#include "platform/agent_services.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/runtime_directory.h"
#include "platform/linux/socket_signal_center.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/agent_settings_services.h"
#include "velto/app/app_delegate.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/shell_services.h"
#include "velto/config/config_file.h"
#include "velto/multiplexers/tmux.h"
#include "velto/settings/model/settings_model.h"

#include "paired_times.h"
#include "private_home.h"
#include "resident_memory.h"
#include "x11_desktop.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

constexpr int dragSteps = 100;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A home of its own, where the agent keeps its configuration file.
struct Home {
    Home() { bench::usePrivateHome(folder.path()); }

    QTemporaryDir folder;
};

Home& home() {
    static Home instance;
    return instance;
}

// The agent's services; its log ("Config reloaded." for every edit) would bury the figures.
AgentServices quietServices() {
    AgentServices services = createAgentServices(
        createLinuxPlatformServices(), std::make_unique<SocketSignalCenter>(RuntimeDirectory::usable(/*create=*/true)));
    services.print = [](const QString&) {};
    return services;
}

// A launched agent with a settings model over it, or with none yet.
struct Agent {
    explicit Agent(bool withModel = true)
        : services(quietServices())
        , shell(services)
        , factory(shell)
        , delegate(false, Config{}, configFilePath(), shell, factory) {
        delegate.applicationDidFinishLaunching();
        settingsServices = std::make_unique<AgentSettingsServices>(shell, delegate.daemon(), nullptr, nullptr);
        if (withModel)
            makeModel();
    }
    void makeModel() { model = std::make_unique<SettingsModel>(settingsServices->services()); }
    AgentServices services;
    ShellServices shell;
    AgentControllerFactory factory;
    AppDelegate delegate;
    std::unique_ptr<AgentSettingsServices> settingsServices;
    std::unique_ptr<SettingsModel> model;
};

void BM_SliderDragThroughTheEditPath(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Agent agent;
    const QString bareFile = home().folder.filePath("bare.json");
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
                ConfigFileSaver saver(bareFile);
                const Clock::time_point start = Clock::now();
                for (int step = 0; step < dragSteps; ++step) {
                    config.markdown.fontSize = base + step;
                    if (saver.save(config))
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
    Agent agent;
    // The model's renderer is built by its first render, outside the timing.
    agent.model->refreshMarkdown();
    bench::PairedTimes times;
    int round = 0;
    for (auto _ : state) {
        bench::runBoth(
            state, times,
            [&, round = round++]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                agent.model->updateMarkdown([edit, round](MarkdownConfig& section) { edit(section, round); });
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
}

void BM_ReloadAgainstItsQueries(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Agent agent;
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

void BM_ModelWithBothSamplesResidentMemory(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    Agent agent(/*withModel=*/false);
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
    return velto::bench::runWidgetBenchmarks(argc, argv, [] { home(); });
}
