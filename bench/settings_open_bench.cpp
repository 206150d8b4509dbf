// The settings window's first page from the command line, in fresh processes on a private Xvfb display with a
// private home: `velto settings` while an agent (`velto run`) is running, which opens the window in that
// agent, against a cold `velto settings`, which starts an agent that shows it. Each is timed from the start
// of the command until the window is on the screen with its first page painted (its pixels show more than
// the background): at most 1.5 times as long ("ratio"). Medians of paired iterations, in turn first.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/settings_open_bench
#include "paired_times.h"
#include "private_home.h"
#include "x11_desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <set>

namespace {

using namespace velto;

const QString velto = QStringLiteral(VELTO_BUILD_DIR "/velto");
constexpr int waitMs = 60'000;

// The X connection that looks for the settings window.
class Screen final {
public:
    Screen()
        : display_(XOpenDisplay(nullptr)) {}
    ~Screen() {
        if (display_)
            XCloseDisplay(display_);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Whether a viewable top-level window named "Velto" shows more than a few colours: its first page.
    bool showsSettings() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!display_ || !XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return false;
        bool shown = false;
        for (unsigned index = 0; index < count && !shown; ++index)
            shown = isVelto(children[index]) && isPainted(children[index]);
        if (children)
            XFree(children);
        return shown;
    }

private:
    bool isVelto(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
            return false;
        char* name = nullptr;
        const bool named = XFetchName(display_, window, &name) && name && std::string(name) == "Velto";
        if (name)
            XFree(name);
        return named;
    }
    bool isPainted(Window window) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes))
            return false;
        XImage* image = XGetImage(display_, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return false;
        std::set<unsigned long> colours;
        for (int y = 0; y < image->height && colours.size() < 16; y += 4)
            for (int x = 0; x < image->width && colours.size() < 16; x += 4)
                colours.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        return colours.size() >= 16;
    }

    Display* display_;
};

// Runs the event loop until the settings window shows its first page; false after waitMs.
bool waitForSettings(Screen& screen) {
    return QTest::qWaitFor([&] { return screen.showsSettings(); }, waitMs);
}

// Ends a running agent and waits for it.
void end(QProcess& agent) {
    agent.terminate();
    if (!agent.waitForFinished(waitMs))
        agent.kill();
    agent.waitForFinished(waitMs);
}

void BM_FirstPage(benchmark::State& state) {
    Screen screen;
    bench::PairedTimes times;
    for (auto _ : state) {
        const auto inPlace = [&]() -> std::optional<double> {
            QProcess agent;
            agent.setProcessChannelMode(QProcess::MergedChannels);
            agent.start(velto, {QStringLiteral("run")});
            const bool started = QTest::qWaitFor(
                [&] {
                    agent.waitForReadyRead(10);
                    return agent.readAll().contains("Velto daemon started.") || agent.state() != QProcess::Running;
                },
                waitMs);
            if (!started || agent.state() != QProcess::Running)
                return std::nullopt;
            QElapsedTimer timer;
            timer.start();
            QProcess command;
            command.start(velto, {QStringLiteral("settings")});
            const bool shown = waitForSettings(screen);
            const double seconds = timer.nsecsElapsed() / 1e9;
            command.waitForFinished(waitMs);
            end(agent);
            return shown ? std::optional<double>(seconds) : std::nullopt;
        };
        const auto cold = [&]() -> std::optional<double> {
            QElapsedTimer timer;
            timer.start();
            QProcess agent;
            agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            agent.setStandardOutputFile(QProcess::nullDevice());
            agent.start(velto, {QStringLiteral("settings")});
            const bool shown = waitForSettings(screen);
            const double seconds = timer.nsecsElapsed() / 1e9;
            end(agent);
            return shown ? std::optional<double>(seconds) : std::nullopt;
        };
        if (!bench::runBoth(state, times, inPlace, cold))
            return state.SkipWithError("the settings did not show their first page");
    }
    times.report(state);
    state.counters["ratio_at_most"] = 1.5;
}
BENCHMARK(BM_FirstPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    bench::desktop();
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    return bench::runBenchmarks(argc, argv);
}
