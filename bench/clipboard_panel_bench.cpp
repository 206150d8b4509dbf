// Costs of the clipboard history panel with a full history (1,000 entries, 100 of them pictures, and 1,000
// dictations), on the offscreen display:
//   - opening: the panel built, filled and its first rows painted, against a bare frameless QListWidget of
//     the same titles shown and painted; "ratio" is the panel's time over the bare list's;
//   - one search keystroke: the panel's search (case, accents and width ignored) over every entry, against a
//     plain case-insensitive scan of the same texts; "ratio" likewise.
//   - opening and closing it 200 times: how much the process's resident memory grew over the last 198, after
//     the first opening loaded what every opening shares (fonts, the style) and the second settled the
//     allocator; each opening builds its window anew and should leave nothing behind.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/clipboard_panel_bench
#include "base/clock.h"
#include "velto/clipboard_history/history_list.h"
#include "velto/clipboard_history/history_panel.h"
#include "velto/clipboard_history/history_search.h"
#include "velto/theme/theme_manager.h"
#include "resident_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

using namespace velto;

constexpr int entries = 1000;
constexpr int pictures = 100;
constexpr int dictations = 1000;

const QStringList words{"deploy",   "café",     "release", "notes", "kubectl", "résumé", "meeting", "build",
                        "pipeline", "ｃａｆｅ", "tokyo",   "price", "invoice", "logs",   "commit",  "review"};

QString sentence(int seed, int length) {
    QStringList picked;
    for (int i = 0; i < length; ++i)
        picked << words[(seed * 7 + i * 13) % words.size()];
    return picked.join(QLatin1Char(' '));
}

// The history as the store hands it to the panel, with the pictures' files in `folder`.
std::vector<ClipItem> fullHistory(const QString& folder) {
    std::vector<ClipItem> items;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < entries + dictations; ++i) {
        ClipItem item;
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        item.used = HistoryDate::from(now.addSecs(-60 * i));
        if (i < entries && i % (entries / pictures) == 3) {
            item.kind = ClipKind::image;
            item.width = 1920;
            item.height = 1080;
            QImage picture(480, 270, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i % 360, 200, 200));
            picture.save(folder + QLatin1Char('/') + item.id + QStringLiteral(".png"));
        } else {
            item.kind = i < entries ? ClipKind::text : ClipKind::voice;
            item.text = sentence(i, 8 + i % 40);
            item.app = QStringLiteral("org.example.editor");
        }
        item.length = item.text.size();
        items.push_back(std::move(item));
    }
    return items;
}

struct Fixture {
    Fixture() { items = fullHistory(folder.path()); }
    QTemporaryDir folder;
    std::vector<ClipItem> items;
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// The panel with its own defaults, showing the fixture's pictures.
struct PanelUnderTest {
    explicit PanelUnderTest(const Fixture& f) {
        panel.imageURL = [&f](const ClipItem& item) -> std::optional<QUrl> {
            return QUrl::fromLocalFile(f.folder.filePath(item.id + QStringLiteral(".png")));
        };
    }
    QTemporaryDir home;
    QSettings defaults{home.filePath("defaults.ini"), QSettings::IniFormat};
    ThemeManager theme;
    SystemClock clock;
    HistoryPanel panel{theme, defaults, clock};
};

void BM_OpenToFirstRows(benchmark::State& state) {
    Fixture& f = fixture();
    PanelUnderTest under(f);
    HistoryPanel& panel = under.panel;
    QStringList titles;
    for (const ClipItem& item : f.items)
        titles << item.title();

    double panelSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        panel.open(f.items, PanelPosition::center, true);
        benchmark::DoNotOptimize(panel.window()->grab());
        panelSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        panel.close();

        timer.restart();
        {
            QListWidget bare;
            bare.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
            bare.resize(560, 440);
            bare.addItems(titles);
            bare.show();
            benchmark::DoNotOptimize(bare.grab());
        }
        bareSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        QApplication::processEvents();
    }
    state.counters["panel_ms"] = panelSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = panelSeconds / bareSeconds;
}
BENCHMARK(BM_OpenToFirstRows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    HistoryList list;
    list.open(f.items);
    // The first keystroke of an opening folds every entry's text once; the bare scan has nothing to prepare.
    list.setQuery(QStringLiteral("c"));
    QStringList texts;
    for (const ClipItem& item : f.items)
        texts << HistorySearch::searchText(item);

    const QString query = QStringLiteral("cafe");
    double searchSeconds = 0;
    double bareSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        list.setQuery(query);
        benchmark::DoNotOptimize(list.shown().size());
        searchSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;

        timer.restart();
        int found = 0;
        for (const QString& text : texts)
            found += text.contains(query, Qt::CaseInsensitive) ? 1 : 0;
        benchmark::DoNotOptimize(found);
        bareSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["search_us"] = searchSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["bare_us"] = bareSeconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["ratio"] = searchSeconds / bareSeconds;
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

void BM_OpenAndCloseMemory(benchmark::State& state) {
    Fixture& f = fixture();
    PanelUnderTest under(f);
    HistoryPanel& panel = under.panel;
    // Shown and painted, then closed; the closed window goes once its deferred deletion has run.
    const auto openAndClose = [&] {
        panel.open(f.items, PanelPosition::center, true);
        benchmark::DoNotOptimize(panel.window()->grab());
        panel.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    constexpr int openings = 200;
    double secondOpening = 0;
    double growth = 0;
    for (auto _ : state) {
        openAndClose();
        const double afterFirst = bench::residentMegabytes();
        openAndClose();
        const double afterSecond = bench::residentMegabytes();
        secondOpening = afterSecond - afterFirst;
        for (int opening = 2; opening < openings; ++opening)
            openAndClose();
        growth = bench::residentMegabytes() - afterSecond;
    }
    // The second opening grows the process once, by about the pictures the first one decoded: the allocator
    // gave those blocks back to the system when they were freed, and keeps blocks of that size in its heap
    // from then on (glibc's adaptive threshold for mapping large blocks; with a fixed threshold the step is
    // gone). What openings keep shows from there on.
    state.counters["second_opening_MB"] = secondOpening;
    state.counters["growth_MB"] = growth;
    state.counters["growth_MB_at_most"] = 1;
}
BENCHMARK(BM_OpenAndCloseMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
