// Cost of a Markdown renderer: creating the JavaScriptCore context with the five scripts, and rendering the
// benchmark document named by VELTO_BENCH_DOCUMENT (bench/markdown/run.sh sets it).
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_renderer.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace velto {
namespace {

std::unique_ptr<MarkdownRenderer> createRenderer(benchmark::State& state) {
    const auto assets = MarkdownAssets::locate();
    if (!assets) {
        state.SkipWithError("Markdown assets not found");
        return nullptr;
    }
    auto created = MarkdownRenderer::create(*assets);
    if (auto* error = std::get_if<MarkdownError>(&created)) {
        state.SkipWithError(error->description().toStdString().c_str());
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<MarkdownRenderer>>(created));
}

void loadEngine(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(createRenderer(state));
}
BENCHMARK(loadEngine)->Unit(benchmark::kMillisecond);

void renderDocument(benchmark::State& state) {
    QFile file(qEnvironmentVariable("VELTO_BENCH_DOCUMENT"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("set VELTO_BENCH_DOCUMENT to a Markdown file");
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    auto renderer = createRenderer(state);
    for (auto _ : state) {
        if (renderer)
            benchmark::DoNotOptimize(renderer->render(text, true));
    }
}
BENCHMARK(renderDocument)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
