// The settings window over a running agent's loaded model, on a private Xvfb display with a private home,
// against bare Qt windows made of the same widgets (the same kinds, texts, fonts and places, without the
// settings' layouts, palette, model or localisation), drawn the same way as the settings window, in the same run:
//   - opening: the window made and shown up to its first complete paint: at most 2 times as long;
//   - every page switch up to its complete paint (SwitchTo/<tab>, from the general page, or to it from the
//     polish page): at most 1.5 times as long. A page with a live preview (Markdown, JSON) is switched to when
//     its preview has also loaded its page, against a bare QWebEngineView loading the same page;
//   - the resident memory the window adds after every page, against what the bare windows add, each measured
//     in a fresh process of its own (the web engine's helper processes counted on neither side): at most 1.5
//     times (counters "view_MB", "bare_MB", "ratio" of the page whose ratio is the highest, and "pages");
//   - the model's reload() as the window opens, reported apart (reload_ms).
// The timed counters are medians of paired iterations ("ratio" is the figure to read). Every process of the
// benchmark asks for shared graphics contexts, as a process started to show the settings does, so that the
// live previews show (their plugin, linked beside this program, is the one the program installs).
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/settings_views_bench
#include "velto/app/agent_settings_pages.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/settings_view.h"

#include "paired_times.h"
#include "resident_memory.h"
#include "settings_agent.h"
#include "x11_desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QWebEngineView>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include <unistd.h>

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

const QString generalTab = QStringLiteral("general");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the event loop until a widget of `window` has been painted, and then the rest of that pass: the window
// manager's and the toolkit's work up to the picture on the screen. False when no paint came within 5 s.
bool waitForPaint(QWidget* window) {
    class PaintWatch final : public QObject {
    public:
        explicit PaintWatch(QWidget* window)
            : window_(window) {}
        bool painted = false;

    protected:
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::Paint && object->isWidgetType() &&
                static_cast<QWidget*>(object)->window() == window_)
                painted = true;
            return false;
        }

    private:
        QWidget* window_;
    } watch(window);
    bool late = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(5000);
    qApp->installEventFilter(&watch);
    while (!watch.painted && !late)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&watch);
    return watch.painted;
}

// Whether a description holds a web view.
bool holdsWebView(const QJsonObject& piece) {
    if (piece["kind"].toString() == QLatin1String("web"))
        return true;
    for (const QJsonValue child : piece["children"].toArray()) {
        if (holdsWebView(child.toObject()))
            return true;
    }
    return false;
}

// Runs `change` and then the event loop until a widget of `window` has been painted and every web view that
// `change` brought into it has loaded its page, and then the rest of that pass. False when no paint came,
// a page failed to load, or the pages took more than 10 s.
bool changeAndWaitForPages(QWidget* window, const std::function<void()>& change) {
    // A web view is polished when it is first shown, before its page can have loaded.
    class LoadWatch final : public QObject {
    public:
        explicit LoadWatch(QWidget* window)
            : window_(window) {}
        std::set<QObject*> loading;
        bool failed = false;

    protected:
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* web = event->type() == QEvent::Polish ? qobject_cast<QWebEngineView*>(object) : nullptr;
            if (web && web->window() == window_ && loading.insert(web).second)
                connect(web, &QWebEngineView::loadFinished, this, [this, web](bool loaded) {
                    loading.erase(web);
                    failed = failed || !loaded;
                });
            return false;
        }

    private:
        QWidget* window_;
    } watch(window);
    qApp->installEventFilter(&watch);
    change();
    bool done = waitForPaint(window);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool late = false;
    QObject::connect(&deadline, &QTimer::timeout, [&late] { late = true; });
    deadline.start(10000);
    // A live preview makes its web view once its page has been laid out and painted: the rest of each pass
    // may bring in a web view still to be waited for.
    do {
        while (done && !watch.loading.empty() && !watch.failed && !late)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    } while (done && !watch.loading.empty() && !watch.failed && !late);
    qApp->removeEventFilter(&watch);
    return done && watch.loading.empty() && !watch.failed;
}

// The widgets a window shows, as plain data: enough to build a bare window of the same widgets.
// `previewHTML` is the page a live preview among them shows.
QJsonObject describe(const QWidget* widget, const QString& previewHTML) {
    QJsonObject piece;
    const QRect place = widget->geometry();
    piece["place"] = QJsonArray{place.x(), place.y(), place.width(), place.height()};
    piece["font"] = widget->font().toString();
    QJsonArray children;
    if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
        piece["kind"] = "list";
        QJsonArray items;
        for (int index = 0; index < list->count(); ++index)
            items.append(list->itemText(index));
        piece["items"] = items;
        piece["current"] = list->currentIndex();
    } else if (qobject_cast<const QWebEngineView*>(widget)) {
        piece["kind"] = "web";
        piece["html"] = previewHTML;
    } else if (const auto* scroll = qobject_cast<const QScrollArea*>(widget)) {
        piece["kind"] = "scroll";
        if (scroll->widget())
            children.append(describe(scroll->widget(), previewHTML));
    } else {
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            piece["kind"] = "label";
            piece["text"] = label->text();
            piece["wrap"] = label->wordWrap();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            piece["kind"] = "button";
            piece["text"] = button->text();
        } else {
            piece["kind"] = "plain";
        }
        for (const QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisibleTo(widget) && !child->isWindow())
                children.append(describe(child, previewHTML));
        }
    }
    piece["children"] = children;
    return piece;
}

// A bare window's widget built from a description: plain Qt widgets at fixed places, no layouts.
QWidget* build(const QJsonObject& piece, QWidget* parent) {
    const QString kind = piece["kind"].toString();
    QWidget* widget = nullptr;
    const QJsonArray children = piece["children"].toArray();
    if (kind == QLatin1String("list")) {
        auto* list = new QComboBox(parent);
        for (const QJsonValue item : piece["items"].toArray())
            list->addItem(item.toString());
        list->setCurrentIndex(piece["current"].toInt());
        widget = list;
    } else if (kind == QLatin1String("web")) {
        auto* web = new QWebEngineView(parent);
        web->setHtml(piece["html"].toString());
        widget = web;
    } else if (kind == QLatin1String("scroll")) {
        auto* scroll = new QScrollArea(parent);
        if (!children.isEmpty())
            scroll->setWidget(build(children.first().toObject(), nullptr));
        widget = scroll;
    } else {
        if (kind == QLatin1String("label")) {
            auto* label = new QLabel(piece["text"].toString(), parent);
            label->setWordWrap(piece["wrap"].toBool());
            widget = label;
        } else if (kind == QLatin1String("button")) {
            widget = new QPushButton(piece["text"].toString(), parent);
        } else {
            widget = new QWidget(parent);
        }
        for (const QJsonValue child : children)
            build(child.toObject(), widget);
    }
    QFont font;
    font.fromString(piece["font"].toString());
    widget->setFont(font);
    const QJsonArray place = piece["place"].toArray();
    widget->setGeometry(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
    return widget;
}

// A bare window showing one description, whose content can be swapped for another's. `ready` readies the
// window before it is first shown, as the settings window is readied (readyLikeTheSettingsWindow).
class BareWindow final {
public:
    explicit BareWindow(const QJsonObject& content, const std::function<void(QWidget*)>& ready = {}) {
        window_.resize(SettingsView::idealSize);
        if (ready)
            ready(&window_);
        show(content);
        window_.show();
    }
    void show(const QJsonObject& content) {
        delete content_;
        content_ = build(content, &window_);
        content_->show();
    }
    QWidget* window() { return &window_; }

private:
    QWidget window_;
    QWidget* content_ = nullptr;
};

// A window already painted before a side's memory is read, so that neither side pays for the first window's
// connection set-up, fonts and style.
void paintAFirstWindow() {
    QWidget first;
    first.resize(100, 100);
    first.show();
    waitForPaint(&first);
}

// The running agent with its model loaded, the registered pages and the user defaults the window reads.
struct Settings {
    Settings() {
        const Clock::time_point start = Clock::now();
        agent.model->reload();
        reloadSeconds = secondsSince(start);
        // Every tab in the sidebar.
        defaults().setValue(QStringLiteral("enableDeveloperTabs"), true);
        agent.model->setTab(generalTab);
    }
    QSettings& defaults() { return agent.settingsServices->services().defaults; }
    std::unique_ptr<SettingsView> open() {
        auto view = std::make_unique<SettingsView>(*agent.model, defaults(), pages);
        view->resize(SettingsView::idealSize);
        view->show();
        return view;
    }

    bench::SettingsAgent agent;
    SettingsPages pages = agentSettingsPages({}, *agent.services.platform.focusedApplication);
    double reloadSeconds = 0;
};

// Made on first use; gone before the application is.
std::unique_ptr<Settings> settingsInstance;

Settings& settings() {
    if (!settingsInstance)
        settingsInstance = std::make_unique<Settings>();
    return *settingsInstance;
}

// Readies a bare window as the settings window is readied when it offers every tab, as here: a page with a live
// preview has the window drawn through the graphics driver from its first showing, every page of it. Both sides
// then reach the screen the same way, and a switch compares the widgets alone; a bare window drawn by the
// processor alone took a third of the time of the settings window on Xvfb's software driver, whatever the
// widgets.
void readyLikeTheSettingsWindow(QWidget* window) {
    for (const SettingsPage& page : settings().pages.all()) {
        if (page.readyWindow)
            page.readyWindow(window);
    }
}

// The page the live preview of a tab shows; empty for a tab without one.
QString previewHTML(const QString& tabId) {
    const SettingsModel& model = *settings().agent.model;
    if (tabId == QLatin1String("markdown"))
        return model.markdownPreviewHTML();
    if (tabId == QLatin1String("json"))
        return model.jsonPreviewHTML();
    return {};
}

// Every registered page as the window shows it, by tab id, taken once.
const QJsonObject& pageDescriptions() {
    static const QJsonObject pages = [] {
        QJsonObject described;
        const std::unique_ptr<SettingsView> view = settings().open();
        waitForPaint(view.get());
        for (const SettingsPage& page : settings().pages.all()) {
            changeAndWaitForPages(view.get(), [&page] { settings().agent.model->setTab(page.tabId); });
            described[page.tabId] = describe(view.get(), previewHTML(page.tabId));
        }
        settings().agent.model->setTab(generalTab);
        return described;
    }();
    return pages;
}

void BM_OpenToFirstPaint(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const QJsonObject general = pageDescriptions()[generalTab].toObject();
    bench::PairedTimes times;
    for (auto _ : state) {
        std::unique_ptr<SettingsView> view;
        std::unique_ptr<BareWindow> bare;
        const bool painted = bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                view = settings().open();
                return waitForPaint(view.get()) ? std::optional(secondsSince(start)) : std::nullopt;
            },
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                bare = std::make_unique<BareWindow>(general, readyLikeTheSettingsWindow);
                return waitForPaint(bare->window()) ? std::optional(secondsSince(start)) : std::nullopt;
            });
        if (!painted) {
            state.SkipWithError("a window was not painted");
            return;
        }
    }
    times.report(state);
    state.counters["reload_ms"] = settings().reloadSeconds * 1e3;
}

void BM_SwitchTo(benchmark::State& state, const QString& tabId) {
    const QString from = tabId == generalTab ? QStringLiteral("polish") : generalTab;
    const QJsonObject& pages = pageDescriptions();
    SettingsModel& model = *settings().agent.model;
    model.setTab(from);
    const std::unique_ptr<SettingsView> view = settings().open();
    BareWindow bare(pages[from].toObject(), readyLikeTheSettingsWindow);
    waitForPaint(view.get());
    waitForPaint(bare.window());
    if (holdsWebView(pages[tabId].toObject()))
        state.SetLabel("up to the live preview's loaded page");
    bench::PairedTimes times;
    for (auto _ : state) {
        const bool painted = bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                const bool done = changeAndWaitForPages(view.get(), [&] { model.setTab(tabId); });
                const double seconds = secondsSince(start);
                model.setTab(from);
                waitForPaint(view.get());
                return done ? std::optional(seconds) : std::nullopt;
            },
            [&]() -> std::optional<double> {
                const Clock::time_point start = Clock::now();
                const bool done = changeAndWaitForPages(bare.window(), [&] { bare.show(pages[tabId].toObject()); });
                const double seconds = secondsSince(start);
                bare.show(pages[from].toObject());
                waitForPaint(bare.window());
                return done ? std::optional(seconds) : std::nullopt;
            });
        if (!painted) {
            state.SkipWithError("a window was not painted or a page not loaded");
            return;
        }
    }
    times.report(state);
    state.counters["ratio_at_most"] = 1.5;
    model.setTab(generalTab);
}

// The memory one side adds after every page, in megabytes by tab id, read from a fresh process of this
// program: "--view-memory" opens the settings window, "--bare-memory FILE" the bare windows of the
// descriptions in FILE.
QJsonObject memoryOfSide(const QStringList& arguments) {
    QProcess side;
    side.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    side.start(QCoreApplication::applicationFilePath(), arguments);
    if (!side.waitForFinished(120000) || side.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(side.readAllStandardOutput()).object();
}

void BM_ResidentMemoryAfterEveryPage(benchmark::State& state) {
    if (!bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const QString file = bench::home().folder.filePath(QStringLiteral("pages.json"));
    QFile described(file);
    if (!described.open(QIODevice::WriteOnly) ||
        described.write(QJsonDocument(pageDescriptions()).toJson(QJsonDocument::Compact)) < 0) {
        state.SkipWithError("the descriptions could not be written");
        return;
    }
    described.close();
    QJsonObject view;
    QJsonObject bare;
    for (auto _ : state) {
        view = memoryOfSide({QStringLiteral("--view-memory")});
        bare = memoryOfSide({QStringLiteral("--bare-memory"), file});
    }
    if (view.isEmpty() || bare.isEmpty()) {
        state.SkipWithError("a side did not report its memory");
        return;
    }
    double worst = 0;
    for (auto page = view.begin(); page != view.end(); ++page) {
        const double ratio = page.value().toDouble() / std::max(bare[page.key()].toDouble(), 0.1);
        if (ratio >= worst) {
            worst = ratio;
            state.counters["view_MB"] = page.value().toDouble();
            state.counters["bare_MB"] = bare[page.key()].toDouble();
            state.SetLabel(("highest ratio on " + page.key()).toStdString());
        }
    }
    state.counters["ratio"] = worst;
    state.counters["pages"] = double(view.size());
}

// One side of the memory comparison: visits every page in the order of their tab ids and prints, by tab id,
// the megabytes resident beyond what the process held before its first page.
int reportMemoryOfSide(bool bareSide, const QString& descriptionsFile) {
    QJsonObject pages;
    if (bareSide) {
        QFile file(descriptionsFile);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        pages = QJsonDocument::fromJson(file.readAll()).object();
    } else {
        // The agent and its loaded model come first: the window's memory is what it adds to them.
        for (const SettingsPage& page : settings().pages.all())
            pages[page.tabId] = QJsonObject();
    }
    paintAFirstWindow();
    const double before = bench::residentMegabytes();
    std::unique_ptr<SettingsView> view;
    std::unique_ptr<BareWindow> bare;
    QJsonObject added;
    for (const QString& tabId : pages.keys()) {
        if (bareSide && !bare) {
            bare = std::make_unique<BareWindow>(QJsonObject());
            waitForPaint(bare->window());
        } else if (!bareSide && !view) {
            view = settings().open();
            waitForPaint(view.get());
        }
        if (bareSide)
            changeAndWaitForPages(bare->window(), [&] { bare->show(pages[tabId].toObject()); });
        else
            changeAndWaitForPages(view.get(), [&] { settings().agent.model->setTab(tabId); });
        added[tabId] = bench::residentMegabytes() - before;
    }
    std::fputs(QJsonDocument(added).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

} // namespace

BENCHMARK(BM_OpenToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ResidentMemoryAfterEveryPage)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The display and the home come before the application, which connects to the display. A side of the
    // memory comparison uses the display of the program that started it.
    const bool memorySide = argc > 1 && std::strncmp(argv[1], "--", 2) == 0 && std::strstr(argv[1], "-memory");
    if (!memorySide)
        bench::desktop();
    bench::home();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The web engine's sandbox refuses to run as root.
    if (::getuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--view-memory") == 0) {
        const int status = reportMemoryOfSide(false, {});
        settingsInstance.reset();
        return status;
    }
    if (argc > 2 && std::strcmp(argv[1], "--bare-memory") == 0)
        return reportMemoryOfSide(true, QString::fromLocal8Bit(argv[2]));
    for (const SettingsPage& page : settings().pages.all())
        benchmark::RegisterBenchmark(("BM_SwitchTo/" + page.tabId).toStdString().c_str(), BM_SwitchTo, page.tabId)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    settingsInstance.reset();
    return 0;
}
