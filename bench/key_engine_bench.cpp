// Costs of the key engine:
//   - the engine's work per event (the verdict and what to hold back next) for typical events, beside a
//     baseline of taking a mutex and copying a 64-byte record, the least that any state shared with the main
//     thread costs; the engine should stay within 10 times the baseline;
//   - on a private Xvfb display, how long a key takes from the keyboard to a focused window of another
//     client, for a key that nothing holds back and for a slash that the engine holds back and lets pass
//     (slash switching on, the current source already the target); the held-back key should take at most
//     5 times as long;
//   - the resident memory that a first running engine with its X11 tap adds to the process, which should stay
//     under 4 MB.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/key_engine_bench
#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/virtual_keys.h"
#include "velto/keys/key_engine.h"

#include "resident_memory.h"
#include "x11_desktop.h"

#include <benchmark/benchmark.h>
#include <mutex>
#include <unistd.h>

namespace {

using namespace velto;

// A tap that only exists: the per-event benchmark calls the engine as its tap would.
class IdleTap final : public KeyEventTap {
public:
    bool open() override { return true; }
    void run(KeyEventSink&) override {}
    void stop() override {}
    void wake() override {}
    bool isEnabled() const override { return true; }
    void enable() override {}
    bool isSecureInputActive() const override { return false; }
};

class DroppingQueue final : public MainQueue {
public:
    void post(std::function<void()>) override {}
};

struct Record {
    char bytes[64];
};

void BM_LockAndCopyBaseline(benchmark::State& state) {
    std::mutex mutex;
    Record shared{};
    for (auto _ : state) {
        Record copy;
        {
            const std::lock_guard guard(mutex);
            copy = shared;
        }
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_LockAndCopyBaseline);

InputEvent keyEvent(InputEventType type, std::uint16_t keyCode, EventFlags flags, const char16_t* characters) {
    InputEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.flags = flags;
    event.characters = characters;
    event.heldBack = true;
    return event;
}

// One typed key (down and up) per iteration, each answered with what to hold back next, as the tap asks.
template <typename Configure> void typeKeys(benchmark::State& state, Configure configure) {
    DroppingQueue queue;
    QtScheduler scheduler;
    const auto engine = KeyEngine::create({}, {}, std::make_unique<IdleTap>(), queue, scheduler);
    const auto [down, up] = configure(*engine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine->handle(down));
        benchmark::DoNotOptimize(engine->holdBackRequest(false));
        benchmark::DoNotOptimize(engine->handle(up));
        benchmark::DoNotOptimize(engine->holdBackRequest(false));
    }
    state.counters["per_event_ns"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EnginePlainKey(benchmark::State& state) {
    typeKeys(state, [](KeyEngine&) {
        return std::pair{keyEvent(InputEventType::keyDown, VirtualKey::a, 0, u"a"),
                         keyEvent(InputEventType::keyUp, VirtualKey::a, 0, u"a")};
    });
}
BENCHMARK(BM_EnginePlainKey);

// Slash switching on in an active context: every key-down asks the handlers.
void BM_EngineKeyWithSlashTracking(benchmark::State& state) {
    typeKeys(state, [](KeyEngine& engine) {
        SlashHandlers handlers;
        handlers.isSlashSwitchEnabled = [] { return true; };
        handlers.isContextActive = [] { return true; };
        engine.setSlashHandlers(handlers);
        engine.setCurrentSourceId("com.apple.keylayout.Russian");
        return std::pair{keyEvent(InputEventType::keyDown, VirtualKey::a, 0, u"a"),
                         keyEvent(InputEventType::keyUp, VirtualKey::a, 0, u"a")};
    });
}
BENCHMARK(BM_EngineKeyWithSlashTracking);

// Right Command held as a Hyper key, the remapped leader key: every key is a chord checked for capture.
void BM_EngineChordWithHyperKey(benchmark::State& state) {
    typeKeys(state, [](KeyEngine& engine) {
        engine.setSettings({{{ModifierKey::rightCommand, EventFlag::modifiers}}});
        engine.setLeaderEnabled(true);
        engine.setLeaderKeys({u"w", u"s", u"a"});
        const EventFlags held = EventFlag::command | EventFlag::rightCommandKey;
        engine.handle(keyEvent(InputEventType::flagsChanged, VirtualKey::rightCommand, held, u""));
        return std::pair{keyEvent(InputEventType::keyDown, VirtualKey::v, held, u"v"),
                         keyEvent(InputEventType::keyUp, VirtualKey::v, held, u"v")};
    });
}
BENCHMARK(BM_EngineChordWithHyperKey);

// An engine on the X11 tap with slash switching on; the current source is the target, so a slash is held
// back and passes.
std::shared_ptr<KeyEngine> startEngine(MainQueue& queue, Scheduler& scheduler) {
    auto tap = std::make_unique<X11KeyEventTap>(std::make_shared<PostedKeyLedger>());
    X11KeyEventTap* rawTap = tap.get();
    auto engine = KeyEngine::create({}, {}, std::move(tap), queue, scheduler);
    SlashHandlers handlers;
    handlers.isSlashSwitchEnabled = [] { return true; };
    handlers.isContextActive = [] { return true; };
    engine->setSlashHandlers(handlers);
    engine->setCurrentSourceId("com.apple.keylayout.ABC");
    if (!engine->start())
        return nullptr;
    while (!rawTap->isSettled())
        ::usleep(1000);
    return engine;
}

void BM_RunningEngineResidentMemory(benchmark::State& state) {
    if (!velto::bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DroppingQueue queue;
    QtScheduler scheduler;
    double added = 0;
    for (auto _ : state) {
        const double before = velto::bench::residentMegabytes();
        const auto engine = startEngine(queue, scheduler);
        for (int i = 0; i < 100; ++i)
            velto::bench::desktop().type(velto::bench::desktop().keycode(i % 2 ? "slash" : "a"));
        added = velto::bench::residentMegabytes() - before;
        engine->stop();
    }
    state.counters["added_MB"] = added;
    state.counters["added_MB_at_most"] = 4;
}
BENCHMARK(BM_RunningEngineResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void keyLatency(benchmark::State& state, const char* keysym) {
    if (!velto::bench::desktop().isReady()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    DroppingQueue queue;
    QtScheduler scheduler;
    const auto engine = startEngine(queue, scheduler);
    if (!engine) {
        state.SkipWithError("no key event tap");
        return;
    }
    const unsigned keycode = velto::bench::desktop().keycode(keysym);
    for (auto _ : state)
        velto::bench::desktop().type(keycode);
    engine->stop();
}

void BM_UngrabbedKeyToWindow(benchmark::State& state) {
    keyLatency(state, "a");
}
BENCHMARK(BM_UngrabbedKeyToWindow)->Unit(benchmark::kMicrosecond);

void BM_HeldBackKeyToWindow(benchmark::State& state) {
    keyLatency(state, "slash");
}
BENCHMARK(BM_HeldBackKeyToWindow)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runBenchmarks(argc, argv);
}
