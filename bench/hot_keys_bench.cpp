// Costs of the global hot keys, on a private Xvfb display:
//   - a bare Xlib client with the focus receiving a key pressed and released through XTest, the least any key
//     costs on its way to a program;
//   - a hot-key chord (Control-Option-P, Control held) pressed and released the same way, from the keyboard
//     to its action, run by the hot-key registry on the main thread after the X11 grab delivered the press;
//     it should take at most 1.5 times as long as the bare client's key.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/hot_keys_bench
#include "base/main_queue.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "velto/keys/hot_keys.h"

#include "x11_desktop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <benchmark/benchmark.h>

namespace {

using namespace velto;
using velto::bench::desktop;

// Virtual key code of P, and the stored mask of Control and Option.
constexpr quint32 pKey = 35;
constexpr quint32 controlOption = 0x1800;

void BM_KeyToBareClient(benchmark::State& state) {
    if (!desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const unsigned a = desktop().keycode("a");
    for (auto _ : state)
        desktop().type(a);
}
BENCHMARK(BM_KeyToBareClient)->Unit(benchmark::kMicrosecond);

void BM_HotKeyChordToAction(benchmark::State& state) {
    if (!desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const auto display = std::make_shared<X11Display>();
    X11GlobalHotKeys system(display);
    QtMainQueue mainQueue;
    HotKeys hotKeys(system, mainQueue);
    int fired = 0;
    int released = 0;
    if (!hotKeys.set(HotKeys::ID::polish, Shortcut{pKey, controlOption, QStringLiteral("⌃⌥P")},
                     [&] { ++fired; })) {
        state.SkipWithError("the chord could not be grabbed");
        return;
    }
    // The registry lets go of the keyboard at the chord's press, so the release reaches its connection as the
    // raw event it watches for, or as a core release when it comes before the grab has ended (then no raw
    // event comes): either is waited for as the bare client's key is.
    int xinput = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display->get(), "XInputExtension", &xinput, &firstEvent, &firstError)) {
        state.SkipWithError("no XInput");
        return;
    }
    const Subscription releases = display->onEvent([&](const XEvent& event) {
        if (event.type == KeyRelease ||
            (event.type == GenericEvent && event.xcookie.extension == xinput &&
             event.xcookie.evtype == XI_RawKeyRelease))
            ++released;
    });
    const auto waitFor = [](const int& count, int target) {
        while (count < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const unsigned control = desktop().keycode("Control_L");
    const unsigned alt = desktop().keycode("Alt_L");
    const unsigned p = desktop().keycode("p");
    desktop().press(control, true);
    desktop().press(alt, true);
    for (auto _ : state) {
        desktop().press(p, true);
        waitFor(fired, fired + 1);
        desktop().press(p, false);
        waitFor(released, released + 1);
    }
    desktop().press(alt, false);
    desktop().press(control, false);
}
BENCHMARK(BM_HotKeyChordToAction)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runBenchmarks(argc, argv);
}
