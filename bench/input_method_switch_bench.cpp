// A change of the focused application to the input source its rule selects, for each system that serves the
// sources, on a private Xvfb display with a private home and session bus, in an agent that launched with every
// feature controller this build has:
//   - fcitx5, started headless with a keyboard layout and pinyin, each window's toolkit holding an input
//     context that takes the focus with its window;
//   - IBus, started headless with the US engine and Cangjie, both engines' programs running;
//   - the XKB groups (us, de), with neither framework running, for reference.
// Two windows of two applications alternate: a new active window (as a window manager announces it) until
// the agent has printed its decision, the selection made. Before each change the window's source is set to
// the other one, so that every selection is a real switch. The floor is the framework's own command-line
// switch of the same source (`fcitx5-remote -s`, `ibus engine`), started and waited for as a user's hot-key
// daemon would. The counters are medians: "focus_ms" (the agent's way), "select_ms" (the part of it in the
// input sources' selection), "floor_ms" and "ratio", the median of the iterations' focus over floor, which
// should stay at most 1.5.
// With each framework stopped where it is (SIGSTOP), the agent takes a change of the focus while it waits for
// the answer to its switch for the one before: "second_focus_ms" is the median time from the second
// window's activation until the agent has taken it (its context line), at most 100 ms; the framework goes on
// after each iteration.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/input_method_switch_bench
#include "platform/agent_services.h"
#include "platform/linux/linux_platform.h"
#include "signal_center.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/app_delegate.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/shell_services.h"
#include "velto/config/config_file.h"

#include "support/input_method_frameworks.h"

#include "paired_times.h"
#include "private_home.h"
#include "x11_desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace velto;
using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The private home and session bus of the whole program.
struct Setup {
    Setup() {
        bench::usePrivateHome(folder.path());
        bus = std::make_unique<test::PrivateSessionBus>(folder.path());
    }

    QTemporaryDir folder;
    std::unique_ptr<test::PrivateSessionBus> bus;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

// Two top-level windows of two applications, on a connection of their own, and the active window announced
// as a window manager announces it.
class TwoApplications final {
public:
    static constexpr std::array<const char*, 2> names{"editor", "chat"};

    TwoApplications()
        : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            return;
        activeWindow_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        for (std::size_t i = 0; i < names.size(); ++i) {
            windows_[i] = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
            XClassHint hint{const_cast<char*>(names[i]), const_cast<char*>(names[i])};
            XSetClassHint(display_, windows_[i], &hint);
            XMapWindow(display_, windows_[i]);
        }
        XSync(display_, False);
    }
    ~TwoApplications() {
        if (display_)
            XCloseDisplay(display_);
    }
    TwoApplications(const TwoApplications&) = delete;
    TwoApplications& operator=(const TwoApplications&) = delete;

    bool isReady() const { return display_ != nullptr; }
    // Makes the application's window the active one; the server may still be taking the change.
    void activate(std::size_t application) {
        XSetInputFocus(display_, windows_[application], RevertToParent, CurrentTime);
        const auto window = static_cast<long>(windows_[application]);
        XChangeProperty(display_, DefaultRootWindow(display_), activeWindow_, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XFlush(display_);
    }
    // Waits until the server has taken every change so far.
    void sync() { XSync(display_, False); }

private:
    Display* display_;
    Atom activeWindow_ = None;
    std::array<Window, 2> windows_{};
};

// The serving system's input sources, with the time from their last selection to its answer.
class TimedInputSources final : public InputSources {
public:
    explicit TimedInputSources(std::unique_ptr<InputSources> sources)
        : sources_(std::move(sources)) {}

    std::vector<InputSource> enabledSources() override { return sources_->enabledSources(); }
    void select(const InputSource& source, SelectionDone done) override {
        const Clock::time_point start = Clock::now();
        sources_->select(source, [this, start, done = std::move(done)](SelectionResult result) {
            lastSelect = secondsBetween(start, Clock::now());
            done(result);
        });
    }
    std::optional<QString> currentSourceId() override { return sources_->currentSourceId(); }
    Subscription onCurrentSourceChanged(std::function<void()> handler) override {
        return sources_->onCurrentSourceChanged(std::move(handler));
    }
    Subscription onSourcesChanged(std::function<void()> handler) override {
        return sources_->onSourcesChanged(std::move(handler));
    }
    QString serviceName() override { return sources_->serviceName(); }

    double lastSelect = 0;

private:
    std::unique_ptr<InputSources> sources_;
};

// The agent of this program, launched with the rules in its configuration file: the editor types with
// `sources[0]` (the default), the chat with `sources[1]`. Its decisions are kept, with the moment each was
// printed.
class Agent final {
public:
    explicit Agent(const std::array<QString, 2>& sources)
        : services_(makeServices())
        , shell_(services_)
        , factory_(shell_)
        , delegate_(false, writeRules(sources), configFilePath(), shell_, factory_) {
        delegate_.applicationDidFinishLaunching();
    }

    QString serviceName() const { return timed_->serviceName(); }
    // Runs the event loop until the agent has taken the focus of `application` (its context line, which
    // comes before the switch) since the last one taken, or a while; the moment it did.
    std::optional<Clock::time_point> takeContext(const char* application) {
        const QString line = QStringLiteral("[CONTEXT] bundleId='%1'").arg(QLatin1String(application));
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (!context_.startsWith(line) && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!context_.startsWith(line))
            return std::nullopt;
        context_.clear();
        return contextAt_;
    }
    double lastSelect() const { return timed_->lastSelect; }
    // Runs the event loop until the agent has printed a decision since the last one taken, or a while; the
    // decision and its moment.
    std::optional<std::pair<QString, Clock::time_point>> takeDecision() {
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
        while (decision_.isEmpty() && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (decision_.isEmpty())
            return std::nullopt;
        return std::pair{std::exchange(decision_, QString()), decidedAt_};
    }

private:
    static Config writeRules(const std::array<QString, 2>& sources) {
        Config config;
        config.defaultInputSource = sources[0];
        config.rules = {{QString::fromLatin1(TwoApplications::names[1]), sources[1]}};
        QDir().mkpath(QFileInfo(configFilePath()).path());
        QFile file(configFilePath());
        if (file.open(QIODevice::WriteOnly))
            file.write(encodeConfig(config));
        return config;
    }
    AgentServices makeServices() {
        PlatformServices platform = createLinuxPlatformServices();
        auto sources = std::make_unique<TimedInputSources>(std::move(platform.inputSources));
        timed_ = sources.get();
        platform.inputSources = std::move(sources);
        AgentServices services = createAgentServices(std::move(platform), bench::signalCenter());
        services.print = [this](const QString& line) {
            if (line.contains(QStringLiteral(" -> "))) {
                decision_ = line;
                decidedAt_ = Clock::now();
            } else if (line.startsWith(QStringLiteral("[CONTEXT] "))) {
                context_ = line;
                contextAt_ = Clock::now();
            }
        };
        return services;
    }

    TimedInputSources* timed_ = nullptr;
    QString decision_;
    Clock::time_point decidedAt_;
    QString context_;
    Clock::time_point contextAt_;
    AgentServices services_;
    ShellServices shell_;
    AgentControllerFactory factory_;
    AppDelegate delegate_;
};

// Runs a framework's command-line tool and waits for it; false when it failed.
bool runTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A system that serves the sources: the ids the rules name, and how its own tool selects the n-th of them
// (nothing for the XKB groups, which have none).
struct Backend {
    std::array<QString, 2> sources;
    std::function<std::vector<std::string>(std::size_t)> tool;
};

// A framework's input context for each application, given the focus as the window is (as the application's
// toolkit does); none without fcitx5.
using FocusHandover = std::function<bool(std::size_t application)>;

// The agent, launched with the first application in front and served by `serviceName`; nothing, with the
// benchmark skipped, when that could not be.
std::unique_ptr<Agent> launchAgent(benchmark::State& state, const Backend& backend, const QString& serviceName,
                                   TwoApplications& applications) {
    if (!bench::desktop().isReady() || !applications.isReady()) {
        state.SkipWithError("no Xvfb");
        return nullptr;
    }
    applications.activate(0);
    applications.sync();
    auto agent = std::make_unique<Agent>(backend.sources);
    if (!agent->takeDecision()) {
        state.SkipWithError("the agent made no decision for the first application");
        return nullptr;
    }
    if (agent->serviceName() != serviceName) {
        state.SkipWithError(("served by " + agent->serviceName()).toStdString().c_str());
        return nullptr;
    }
    return agent;
}

void measure(benchmark::State& state, const Backend& backend, const QString& serviceName,
             const FocusHandover& handOver) {
    TwoApplications applications;
    const std::unique_ptr<Agent> agent = launchAgent(state, backend, serviceName, applications);
    if (!agent)
        return;

    bench::PairedTimes times;
    std::vector<double> selects;
    std::size_t application = 0;
    for (auto _ : state) {
        application = 1 - application;
        const std::size_t other = 1 - application;
        if (handOver && !handOver(application))
            return state.SkipWithError("an input context did not take the focus");
        // The window's source is the other one before each switch: the floor's left it at the target.
        if (backend.tool && !runTool(backend.tool(other)))
            return state.SkipWithError("the framework's tool failed");
        const Clock::time_point activated = Clock::now();
        applications.activate(application);
        const auto decision = agent->takeDecision();
        const QString expected =
            QString::fromLatin1(TwoApplications::names[application]) + " -> " + backend.sources[application];
        if (!decision || decision->first != expected)
            return state.SkipWithError(
                ("decided: " + (decision ? decision->first : QStringLiteral("nothing"))).toStdString().c_str());
        const double focus = secondsBetween(activated, decision->second);
        selects.push_back(agent->lastSelect());
        state.SetIterationTime(focus);
        if (!backend.tool) {
            times.add(focus, focus);
            continue;
        }
        if (!runTool(backend.tool(other)))
            return state.SkipWithError("the framework's tool failed");
        const Clock::time_point switching = Clock::now();
        if (!runTool(backend.tool(application)))
            return state.SkipWithError("the framework's tool failed");
        times.add(focus, secondsBetween(switching, Clock::now()));
    }
    times.report(state);
    state.counters["focus_ms"] = state.counters["client_ms"];
    state.counters["select_ms"] = bench::median(selects) * 1e3;
    state.counters.erase("client_ms");
    if (backend.tool) {
        state.counters["floor_ms"] = state.counters["bare_ms"];
        state.counters["ratio_at_most"] = 1.5;
    } else {
        state.counters.erase("ratio");
    }
    state.counters.erase("bare_ms");
}

// A framework that the benchmark stops where it is and lets go on.
struct Stoppable {
    std::function<void()> pause;
    std::function<void()> resume;
};

void measureStopped(benchmark::State& state, const Backend& backend, const QString& serviceName,
                    const Stoppable& framework) {
    TwoApplications applications;
    const std::unique_ptr<Agent> agent = launchAgent(state, backend, serviceName, applications);
    if (!agent)
        return;

    std::vector<double> seconds;
    for (auto _ : state) {
        framework.pause();
        applications.activate(1);
        const bool first = agent->takeContext(TwoApplications::names[1]).has_value();
        const Clock::time_point activated = Clock::now();
        applications.activate(0);
        const std::optional<Clock::time_point> taken = agent->takeContext(TwoApplications::names[0]);
        framework.resume();
        if (!first || !taken)
            return state.SkipWithError("the agent did not take a change of the focus");
        seconds.push_back(secondsBetween(activated, *taken));
        state.SetIterationTime(seconds.back());
        // The framework answers the switches it was sent, the last one the first application's.
        if (!agent->takeDecision())
            return state.SkipWithError("the framework did not answer the last switch");
    }
    state.counters["second_focus_ms"] = bench::median(seconds) * 1e3;
    state.counters["second_focus_ms_at_most"] = 100;
}

void BM_FocusToLayout(benchmark::State& state) {
    if (QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,de")}) != 0)
        return state.SkipWithError("setxkbmap failed");
    measure(state, Backend{{QStringLiteral("xkb:us"), QStringLiteral("xkb:de")}, nullptr},
            QStringLiteral("XKB"), nullptr);
}
BENCHMARK(BM_FocusToLayout)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FocusToFcitx5InputMethod(benchmark::State& state) {
    const std::array<QString, 2> names{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")};
    test::Fcitx5Daemon fcitx5({names[0], names[1]});
    if (!fcitx5.waitUntilRunning(setup().bus->connection()))
        return state.SkipWithError("fcitx5 did not start");
    std::vector<std::unique_ptr<test::Fcitx5InputContext>> contexts;
    for (const char* program : TwoApplications::names) {
        contexts.push_back(
            std::make_unique<test::Fcitx5InputContext>(setup().bus->address(), QString::fromLatin1(program)));
        if (!contexts.back()->isCreated())
            return state.SkipWithError("no input context");
    }
    contexts[0]->focusIn();
    const FocusHandover handOver = [&contexts](std::size_t application) {
        return contexts[1 - application]->focusOut() && contexts[application]->focusIn();
    };
    const Backend backend{{QStringLiteral("fcitx5:") + names[0], QStringLiteral("fcitx5:") + names[1]},
                          [names](std::size_t n) {
                              return std::vector<std::string>{"fcitx5-remote", "-s", names[n].toStdString()};
                          }};
    measure(state, backend, QStringLiteral("fcitx5"), handOver);
}
BENCHMARK(BM_FocusToFcitx5InputMethod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_FocusToIBusEngine(benchmark::State& state) {
    const std::array<QString, 2> names{QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")};
    const test::IBusTestDaemon ibus({names[0], names[1]});
    if (!ibus.isRunning())
        return state.SkipWithError("IBus did not start");
    const Backend backend{{QStringLiteral("ibus:") + names[0], QStringLiteral("ibus:") + names[1]},
                          [names](std::size_t n) {
                              return std::vector<std::string>{"ibus", "engine", names[n].toStdString()};
                          }};
    measure(state, backend, QStringLiteral("IBus"), nullptr);
}
BENCHMARK(BM_FocusToIBusEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_SecondFocusWithAStoppedFcitx5(benchmark::State& state) {
    const std::array<QString, 2> names{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")};
    test::Fcitx5Daemon fcitx5({names[0], names[1]});
    if (!fcitx5.waitUntilRunning(setup().bus->connection()))
        return state.SkipWithError("fcitx5 did not start");
    const test::Fcitx5InputContext context(setup().bus->address(), QStringLiteral("editor"));
    if (!context.isCreated() || !context.focusIn())
        return state.SkipWithError("no input context");
    measureStopped(state, {{QStringLiteral("fcitx5:") + names[0], QStringLiteral("fcitx5:") + names[1]}, nullptr},
                   QStringLiteral("fcitx5"), {[&] { fcitx5.pause(); }, [&] { fcitx5.resume(); }});
}
BENCHMARK(BM_SecondFocusWithAStoppedFcitx5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SecondFocusWithAStoppedIBus(benchmark::State& state) {
    const std::array<QString, 2> names{QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")};
    test::IBusTestDaemon ibus({names[0], names[1]});
    if (!ibus.isRunning())
        return state.SkipWithError("IBus did not start");
    measureStopped(state, {{QStringLiteral("ibus:") + names[0], QStringLiteral("ibus:") + names[1]}, nullptr},
                   QStringLiteral("IBus"), {[&] { ibus.pause(); }, [&] { ibus.resume(); }});
}
BENCHMARK(BM_SecondFocusWithAStoppedIBus)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runWidgetBenchmarks(argc, argv, [] { setup(); });
}
