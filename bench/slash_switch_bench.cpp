// Slash switching on a private Xvfb display with the German and US layouts, German current, and a window of
// another client focused as the terminal of the active context; both are timed in every iteration:
//   - the German slash (Shift+7) from the keyboard until the window's client, which reads its connection on a
//     thread of its own as another program would, has it as "/": the key engine swallows the key, the
//     slash-switch controller locks the US group and, after its delay, types the program's own marked slash,
//     which the X11 key event tap lets pass;
//   - one XKB group switch, the one back to German, as the controller selects an input source.
// The counters are medians: "slash_ms", "switch_ms" and "budget_ms", the controller's delay plus 3 times the
// switch, which the slash should stay within.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/slash_switch_bench
#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_engine.h"
#include "velto/keys/slash_switch_controller.h"

#include "paired_times.h"
#include "x11_desktop.h"

#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <unistd.h>

namespace {

using namespace velto;
using velto::bench::desktop;
using Clock = std::chrono::steady_clock;

// The German layout types a slash with Shift and 7, which starts a command wherever it is typed (the key of
// the US layout's slash types a minus there, and starts one at a line start only).
constexpr unsigned shiftKey = 50;
constexpr unsigned slashKey = 16;
// The slash comes within milliseconds; a run that waits this long has found a fault, not a slow machine.
constexpr std::chrono::milliseconds typedLimit{10000};
const QString german = QStringLiteral("xkb:de");

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Whether the XKB groups, which answer at once, took the source.
bool selectNow(InputManager& inputs, const QString& id) {
    bool selected = false;
    inputs.select(id, [&selected](SelectionResult result) { selected = result == SelectionResult::selected; });
    return selected;
}

void BM_SlashSwitchToWindow(benchmark::State& state) {
    if (!desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    if (QProcess::execute(QStringLiteral("setxkbmap"),
                          {QStringLiteral("-layout"), QStringLiteral("de,us")}) != 0) {
        state.SkipWithError("setxkbmap failed");
        return;
    }
    const auto display = std::make_shared<X11Display>();
    const auto ledger = std::make_shared<PostedKeyLedger>();
    XkbInputSources sources(display);
    InputManager inputs(sources);
    X11KeySynthesizer synthesizer(display, ledger);
    QtScheduler scheduler;
    QtMainQueue mainQueue;
    SlashSwitchConfig config;
    config.enabled = true;
    bool failed = false;
    const auto print = [&failed](const QString& line) {
        failed = failed || line.endsWith(QStringLiteral("(failed)"));
    };
    auto tap = std::make_unique<X11KeyEventTap>(ledger);
    const X11KeyEventTap* rawTap = tap.get();
    const auto engine = KeyEngine::create({}, {}, std::move(tap), mainQueue, scheduler);
    SlashSwitchController controller(
        config, SlashSwitchController::Services{
                    inputs, synthesizer, scheduler, print,
                    [&engine](const QString& id) { engine->setCurrentSourceId(id.toStdString()); },
                    // The one context is GNOME Terminal's.
                    [](const QString&) { return true; }});
    controller.updateActiveContext(QStringLiteral("org.gnome.Terminal"), std::nullopt);
    engine->setSlashHandlers(controller.makeKeyEngineHandlers());
    // Every slash starts in German: each iteration ends with the switch back.
    engine->setCurrentSourceId(german.toStdString());
    if (!selectNow(inputs, german) || !engine->start()) {
        state.SkipWithError("no German layout or no key event tap");
        return;
    }
    while (!rawTap->isSettled())
        ::usleep(1000);

    std::vector<double> slashes;
    std::vector<double> switches;
    for (auto _ : state) {
        desktop().watchForTyped('/');
        desktop().press(shiftKey, true);
        const Clock::time_point pressed = Clock::now();
        desktop().press(slashKey, true);
        const std::optional<Clock::time_point> typed = desktop().waitForTyped(typedLimit);
        desktop().press(slashKey, false);
        desktop().press(shiftKey, false);
        if (!typed) {
            state.SkipWithError("the slash did not reach the window within 10 s");
            break;
        }
        slashes.push_back(std::chrono::duration<double>(*typed - pressed).count());

        const Clock::time_point switching = Clock::now();
        if (!selectNow(inputs, german) || failed) {
            state.SkipWithError("a layout switch failed");
            break;
        }
        switches.push_back(secondsSince(switching));
        state.SetIterationTime(slashes.back());
    }
    engine->stop();
    const double switchMs = bench::median(switches) * 1e3;
    state.counters["slash_ms"] = bench::median(slashes) * 1e3;
    state.counters["switch_ms"] = switchMs;
    state.counters["budget_ms"] =
        std::chrono::duration<double, std::milli>(SlashSwitchController::slashDelay).count() + 3 * switchMs;
    state.counters["slash_ms_at_most"] = state.counters["budget_ms"];
}
BENCHMARK(BM_SlashSwitchToWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runBenchmarks(argc, argv);
}
