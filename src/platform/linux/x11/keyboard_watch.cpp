#include "platform/linux/x11/keyboard_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XRes.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <new>
#include <optional>

namespace velto {

struct KeyTapPulse::Record {
    // The last key's server time in the low 32 bits, whether a tap runs in bit 32, whether it holds a keyboard
    // in bit 33: one word, so that the watch never reads a state half written.
    std::atomic<std::uint64_t> state{0};
    // When it was published, in nanoseconds of the steady clock, which is CLOCK_MONOTONIC for both processes.
    std::atomic<std::int64_t> publishedAt{0};
};

namespace {

using Clock = std::chrono::steady_clock;

static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::int64_t>::is_always_lock_free,
              "the record is shared between processes");

constexpr std::uint64_t tapRunsBit = std::uint64_t{1} << 32;
constexpr std::uint64_t holdsKeyboardBit = std::uint64_t{1} << 33;

// A key the server delivered, not yet handled by the tap.
struct DeliveredKey {
    std::uint32_t time;
    Clock::time_point seen;
};

// Whether server time `a` comes after `b`; the server's millisecond clock wraps after 49 days.
bool isLater(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b) > 0;
}

// When the watch acts unless the tap shows progress first: `bound` after the oldest key it has not handled, or
// after its last sign of progress while it holds a keyboard, whichever of the two is later for a key.
std::optional<Clock::time_point> deadlineOf(const std::deque<DeliveredKey>& keys, bool holdsKeyboard,
                                            Clock::time_point publishedAt) {
    std::optional<Clock::time_point> deadline;
    if (!keys.empty())
        deadline = std::max(keys.front().seen, publishedAt) + KeyboardWatch::bound;
    if (holdsKeyboard)
        deadline = std::min(deadline.value_or(publishedAt + KeyboardWatch::bound), publishedAt + KeyboardWatch::bound);
    return deadline;
}

// Ends every connection of process `agent` to the display, which X-Resource names by their process.
void endConnectionsOf(Display* display, pid_t agent) {
    XResClientIdSpec every{None, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(display, 1, &every, &count, &ids) != Success)
        return;
    for (long i = 0; i < count; ++i) {
        if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID && XResGetClientPid(&ids[i]) == agent)
            XKillClient(display, ids[i].spec.client);
    }
    XResClientIdsDestroy(count, ids);
    XSync(display, False);
}

// The watch's process. It touches nothing of the agent's but the shared record, and never returns.
[[noreturn]] void watchKeyboard(pid_t agent, const KeyTapPulse::Record& record, int wakeRead) {
    // Control-Z and Control-C in the agent's terminal reach its whole process group: the watch lives on until
    // the agent ends, which the end of the pipe tells.
    for (const int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU})
        std::signal(signal, SIG_IGN);
    // Only the pipe and the standard streams: the agent's locks and sockets end with the agent alone.
    constexpr int pipeFd = 3;
    if (::dup2(wakeRead, pipeFd) < 0)
        ::_exit(1);
    ::close_range(pipeFd + 1, ~0u, 0);

    // A display that ends, or a client gone when its connection is ended, is nothing to say: the agent says
    // what it saw.
    XSetIOErrorHandler([](Display*) -> int { ::_exit(0); });
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        ::_exit(0);
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    // Raw events reach a client whoever grabs the device from XInput 2.1 on.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1) ||
        !XResQueryExtension(display, &event, &error)) {
        std::fputs("The keyboard watch cannot watch this X display: a stopped Velto may keep the keyboard.\n", stdout);
        std::fflush(stdout);
        ::_exit(0);
    }
    unsigned char bits[XIMaskLen(XI_RawKeyRelease)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    std::deque<DeliveredKey> keys;
    for (;;) {
        const std::uint64_t state = record.state.load();
        const Clock::time_point publishedAt{std::chrono::nanoseconds(record.publishedAt.load())};
        const bool tapRuns = (state & tapRunsBit) != 0;
        const auto lastKeyTime = static_cast<std::uint32_t>(state);
        if (!tapRuns)
            keys.clear();
        std::erase_if(keys, [&](const DeliveredKey& key) { return !isLater(key.time, lastKeyTime); });
        const std::optional<Clock::time_point> deadline =
            deadlineOf(keys, tapRuns && (state & holdsKeyboardBit) != 0, publishedAt);
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            std::printf("Velto (process %d) has not handled the keyboard for %lld ms: stopped or hanging, it could "
                        "keep the keyboard, so its connections to the X display were ended.\n",
                        static_cast<int>(agent), static_cast<long long>(KeyboardWatch::bound.count()));
            std::fflush(stdout);
            endConnectionsOf(display, agent);
            ::_exit(0);
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {pipeFd, POLLIN, 0}};
        int timeout = -1;
        if (deadline)
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
        if (XPending(display) == 0 && ::poll(fds, 2, timeout) < 0 && errno != EINTR)
            ::_exit(1);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char bytes[64];
            const ssize_t got = ::read(pipeFd, bytes, sizeof bytes);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                ::_exit(0);
        }
        while (XPending(display) > 0) {
            XEvent received;
            XNextEvent(display, &received);
            if (received.type != GenericEvent || received.xcookie.extension != opcode ||
                !XGetEventData(display, &received.xcookie))
                continue;
            if (received.xcookie.evtype == XI_RawKeyPress || received.xcookie.evtype == XI_RawKeyRelease) {
                const auto* raw = static_cast<const XIRawEvent*>(received.xcookie.data);
                keys.push_back({static_cast<std::uint32_t>(raw->time), Clock::now()});
            }
            XFreeEventData(display, &received.xcookie);
        }
    }
}

} // namespace

KeyTapPulse::KeyTapPulse(Record* record, UniqueFd wakeWrite)
    : record_(record)
    , wakeWrite_(std::move(wakeWrite)) {}

KeyTapPulse::~KeyTapPulse() {
    record_->~Record();
    ::munmap(record_, sizeof(Record));
}

void KeyTapPulse::publish(const State& state) {
    std::uint64_t packed = static_cast<std::uint32_t>(state.lastKeyTime);
    if (state.tapRuns)
        packed |= tapRunsBit;
    if (state.holdsKeyboard)
        packed |= holdsKeyboardBit;
    record_->state.store(packed);
    record_->publishedAt.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    if (state.holdsKeyboard && !held_ && wakeWrite_.isValid()) {
        const char byte = 1;
        // The pipe does not block; a full one has a wake in it already.
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_.get(), &byte, 1);
    }
    held_ = state.holdsKeyboard;
}

std::shared_ptr<KeyTapPulse> KeyTapPulse::create() {
    void* memory = ::mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    return std::shared_ptr<KeyTapPulse>(new KeyTapPulse(new (memory) Record, UniqueFd()));
}

std::unique_ptr<KeyboardWatch> KeyboardWatch::start() {
    std::shared_ptr<KeyTapPulse> pulse = KeyTapPulse::create();
    int fds[2] = {-1, -1};
    if (!pulse || ::pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    UniqueFd wakeRead(fds[0]);
    pulse->wakeWrite_.reset(fds[1]);
    if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0)
        return nullptr;
    const pid_t agent = ::getpid();
    // What the agent has written and not flushed would be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t middle = ::fork();
    if (middle < 0)
        return nullptr;
    if (middle == 0) {
        // The watch is the agent's grandchild, not a child among those of the programs it starts and waits for.
        if (::fork() == 0) {
            pulse->wakeWrite_.reset();
            watchKeyboard(agent, *pulse->record_, wakeRead.get());
        }
        ::_exit(0);
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unique_ptr<KeyboardWatch>(new KeyboardWatch(std::move(pulse)));
}

} // namespace velto
