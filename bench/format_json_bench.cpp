// The leader's formatJSON on 4 MB of JSON beside nlohmann-json's parse and pretty dump of the same text,
// which it should stay within three times of.
#include "velto/leader/text_transforms.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QString>

namespace {

// About 4 MB of records with nested objects, arrays, long numbers, escapes and slashes.
const QString& sample() {
    static const QString text = [] {
        QString json = QStringLiteral("[");
        for (int index = 0; json.size() < 4 * 1024 * 1024; ++index) {
            if (index > 0)
                json += u',';
            json += QStringLiteral(
                        R"({"id":%1,"Name":"item %1","url":"https://example.com/a/b/%1","price":%1.25,)"
                        R"("big":123456789012345678901234567890,"tags":["a","B","c\n\"d\""],)"
                        R"("nested":{"z2":true,"z10":null,"a":[1,2,3,{"k":"v"}]}})")
                        .arg(index);
        }
        return json + u']';
    }();
    return text;
}

void formatJSON(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(velto::formatJSON(sample()));
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(formatJSON)->Unit(benchmark::kMillisecond);

// The same conversions around the library: the text to UTF-8, parse, dump, and back.
void nlohmannParseAndDump(benchmark::State& state) {
    for (auto _ : state) {
        const QByteArray utf8 = sample().toUtf8();
        const std::string dumped =
            nlohmann::json::parse(utf8.constData(), utf8.constData() + utf8.size()).dump(2);
        benchmark::DoNotOptimize(QString::fromStdString(dumped));
    }
    state.SetBytesProcessed(state.iterations() * sample().size());
}
BENCHMARK(nlohmannParseAndDump)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
