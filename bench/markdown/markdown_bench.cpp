// Cost of a Markdown renderer in a process that keeps it: creating the JavaScriptCore context with its scripts,
// and rendering the document named by VELTO_BENCH_DOCUMENT, else the settings' sample, as UTF-8.
#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_renderer.h"
#include "markdown_kit/markdown_sample.h"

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
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : MarkdownSample::text.toUtf8();
    auto renderer = createRenderer(state);
    for (auto _ : state) {
        if (renderer)
            benchmark::DoNotOptimize(renderer->renderUtf8(text, true));
    }
}
BENCHMARK(renderDocument)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
