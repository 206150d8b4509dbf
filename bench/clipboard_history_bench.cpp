// Costs of clipboard history with a full history (1,000 entries and 1,000 dictations) on a private X display:
//   - capture to stored: another client (xclip) takes the clipboard until the history's index lists the new
//     entry, for 1 KB of text and for a 10 MiB PNG. Alternating with it, a bare Qt client reads the same
//     transfer when the clipboard changes and writes an entry file and an index of the same sizes
//     atomically; "ratio" is the history's time over the bare client's, from the same run;
//   - loading the history, against parsing its index.json with nlohmann-json plus listing items/.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/clipboard_history_bench
#include "base/atomic_file.h"
#include "platform/agent_services.h"
#include "platform/linux/linux_platform.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/shell_services.h"
#include "velto/app/create_agent_services.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/property_list.h"
#include "velto/config/config.h"
#include "x11_desktop.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using namespace velto;

constexpr int historyEntries = 1000;
constexpr int waitMs = 60000;

// Printable ASCII text from the letter `first` on (at most 'd' for lower case, 'D' for upper case).
QByteArray filler(qsizetype size, char first) {
    QByteArray bytes(size, ' ');
    for (qsizetype index = 0; index < size; ++index)
        bytes[index] = index % 7 == 6 ? ' ' : static_cast<char>(first + index % 23);
    return bytes;
}

// A history folder with 1,000 copied texts of 500 bytes and 1,000 dictations of 300, alternating, newest
// first.
void populate(const QString& directory) {
    QDir().mkpath(directory + "/items");
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    HistoryIndex index;
    for (int n = 0; n < historyEntries * 2; ++n) {
        const bool dictation = n % 2 == 1;
        const QByteArray text =
            QByteArray::number(n) + ' ' + filler(dictation ? 300 : 500, dictation ? 'A' : 'a');
        PasteboardContent::Captured captured =
            dictation ? PasteboardContent::voice(QString::fromUtf8(text))
                      : *PasteboardContent::read({{{PasteboardContent::Type::plainText, text}}});
        ClipItem& item = captured.item;
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        item.app = QStringLiteral("org.gnome.Terminal");
        item.created = item.used = {800'000'000.0 - n * 60};
        QFile file(directory + "/items/" + item.id + ".plist");
        file.open(QIODevice::WriteOnly);
        file.write(*encodePropertyList(std::get<PasteboardContent::Items>(captured.payload).items));
        index.items.push_back(item);
    }
    QFile file(directory + "/index.json");
    file.open(QIODevice::WriteOnly);
    file.write(encodeHistoryIndex(index));
}

// A new picture every time. Noise does not compress: 1,870 by 1,870 RGB pixels make a PNG of about 10 MiB.
QByteArray noisePng() {
    QImage image(1870, 1870, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(image.scanLine(y)),
                                              image.bytesPerLine() / 4);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
}

// Runs the event loop until `done` holds; false after a minute.
template <typename Condition> bool runUntil(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.hasExpired(waitMs))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// What every round shares: the agent's services and its clipboard history over a full history in a private
// home, and the bare client.
class Bench final {
public:
    // `folder` takes the files of the bare client; the environment points the history and the user defaults
    // there too.
    explicit Bench(const QString& folder)
        : folder_(folder)
        , services_(createAgentServices(createLinuxPlatformServices(), nullptr)) {
        populate(directory());
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &context_,
                         [this](QClipboard::Mode mode) {
                             if (mode == QClipboard::Clipboard && bareType_)
                                 bareRead();
                         });
    }

    QString directory() const { return HistoryStore::defaultDirectory(); }

    // One copy recorded by clipboard history; seconds from the copy until index.json lists it.
    std::optional<double> historyRound(const QString& target, const QByteArray& data, const QString& hash) {
        switchHistory(true);
        QFile index(directory() + "/index.json");
        const QDateTime before = QFileInfo(index).lastModified();
        QElapsedTimer timer;
        timer.start();
        Copy copy(target, data);
        const bool listed = runUntil([&] {
            if (QFileInfo(index).lastModified() == before || !index.open(QIODevice::ReadOnly))
                return false;
            const bool found = index.readAll().contains(hash.toLatin1());
            index.close();
            return found;
        });
        if (!listed)
            return std::nullopt;
        const double seconds = timer.nsecsElapsed() / 1e9;
        indexSize_ = index.size();
        entrySize_ = target == "image/png" ? data.size()
                                           : encodePropertyList({{{"public.utf8-plain-text", data}}})->size();
        copy.end();
        settle();
        return seconds;
    }

    // The same copy read by a bare Qt client, as the MIME type Qt gives the target, that writes files of the
    // history's sizes.
    std::optional<double> bareRound(const QString& target, const QString& mimeType, const QByteArray& data) {
        switchHistory(false);
        bareType_ = mimeType;
        bareDone_ = false;
        QElapsedTimer timer;
        timer.start();
        Copy copy(target, data);
        if (!runUntil([&] { return bareDone_; }))
            return std::nullopt;
        const double seconds = timer.nsecsElapsed() / 1e9;
        bareType_.reset();
        copy.end();
        settle();
        return seconds;
    }

private:
    // xclip owning the clipboard with the data until it ends.
    class Copy final {
    public:
        Copy(const QString& target, const QByteArray& data) {
            process_.start("xclip", {"-quiet", "-selection", "clipboard", "-t", target});
            process_.write(data);
            process_.closeWriteChannel();
        }
        ~Copy() { end(); }
        void end() {
            if (process_.state() == QProcess::NotRunning)
                return;
            process_.kill();
            process_.waitForFinished();
        }

    private:
        QProcess process_;
    };

    // The agent's clipboard history as configured, holding the whole history.
    void switchHistory(bool enabled) {
        Config config;
        config.clipboard.enabled = enabled;
        config.clipboard.limit = historyEntries;
        if (!history_)
            history_ = factory_.makeClipboard(config.clipboard);
        else
            history_->update(config.clipboard);
    }

    void bareRead() {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!mime || !mime->formats().contains(*bareType_))
            return;
        const QByteArray data = mime->data(*bareType_);
        writeFileAtomically(folder_ + "/bare-entry", data.leftJustified(entrySize_, ' '), {.mode = 0600});
        writeFileAtomically(folder_ + "/bare-index", QByteArray(indexSize_, ' '), {.mode = 0600});
        bareDone_ = true;
    }

    // Lets the notice of the ended copy pass before the next round.
    void settle() {
        const Pasteboard& pasteboard = *services_.platform.pasteboard;
        const qint64 count = pasteboard.changeCount();
        runUntil([&] { return pasteboard.changeCount() != count; });
        for (int pass = 0; pass < 10; ++pass)
            QCoreApplication::processEvents();
    }

    const QString folder_;
    AgentServices services_;
    ShellServices shell_{services_};
    AgentControllerFactory factory_{shell_};
    std::unique_ptr<ClipboardHistory> history_;
    QObject context_;
    std::optional<QString> bareType_;
    bool bareDone_ = false;
    qint64 entrySize_ = 0;
    qint64 indexSize_ = 0;
};

Bench* activeBench = nullptr;

void captureToStored(benchmark::State& state, const QString& target, const QString& mimeType,
                     auto contentOfRound) {
    double historySeconds = 0;
    double bareSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const QByteArray data = contentOfRound(round++);
        const QString hash = PasteboardContent::hash(data);
        const std::optional<double> history = activeBench->historyRound(target, data, hash);
        const std::optional<double> bare = activeBench->bareRound(target, mimeType, contentOfRound(round++));
        if (!history || !bare)
            return state.SkipWithError("a copy did not arrive");
        state.SetIterationTime(*history);
        historySeconds += *history;
        bareSeconds += *bare;
    }
    state.counters["bare_ms"] = bareSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = historySeconds / bareSeconds;
}

void BM_CaptureText1KB(benchmark::State& state) {
    captureToStored(state, "UTF8_STRING", "text/plain",
                    [](int round) { return QByteArray::number(round) + filler(1000, 'b'); });
}
BENCHMARK(BM_CaptureText1KB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_CapturePng10MiB(benchmark::State& state) {
    state.counters["png_bytes"] = static_cast<double>(noisePng().size());
    captureToStored(state, "image/png", "image/png", [](int) { return noisePng(); });
}
BENCHMARK(BM_CapturePng10MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadHistory(benchmark::State& state) {
    const QString directory = activeBench->directory();
    const SystemClock clock;
    double parseSeconds = 0;
    double loadSeconds = 0;
    // Each side is timed until its result is ready; freeing it afterwards is not counted.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const HistoryStore store(directory, clock, [](const QString&) {});
        benchmark::DoNotOptimize(store.index().items.size());
        const double load = timer.nsecsElapsed() / 1e9;
        loadSeconds += load;
        state.SetIterationTime(load);

        timer.restart();
        QFile file(directory + "/index.json");
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        const Json index = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        const QStringList files = QDir(directory + "/items").entryList(QDir::Files | QDir::Hidden);
        benchmark::DoNotOptimize(index.size() + static_cast<std::size_t>(files.size()));
        parseSeconds += timer.nsecsElapsed() / 1e9;
    }
    state.counters["parse_and_list_ms"] = parseSeconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["ratio"] = loadSeconds / parseSeconds;
}
BENCHMARK(BM_LoadHistory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv) {
    const velto::bench::XServer display("1280x800x24");
    if (!display.isRunning()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // On the disk of the build folder, as a user's home is.
    const QTemporaryDir home(QDir::currentPath() + "/clipboard-bench-XXXXXX");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench instance(home.path());
    activeBench = &instance;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
