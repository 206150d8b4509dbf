#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace velto::bench {

// A private Xvfb server on a display number that the server picks itself (-displayfd), so that runs side by
// side never collide; DISPLAY points at it once it runs. Killed on destruction.
class XServer final {
public:
    // `screen` is Xvfb's size and depth of the screen ("1280x800x24"); Xvfb's own when null.
    explicit XServer(const char* screen = nullptr);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool isRunning() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// A private X server (DISPLAY points at it once it runs) with a focused window of its own client, and the
// server's keyboard device through which keys are pressed as the user's.
class Desktop final {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isReady() const;
    unsigned keycode(const char* keysym) const;

    // Presses or releases the key as the user would, without waiting for anyone to get it.
    void press(unsigned keycode, bool down);
    // Presses the key and waits until the window has its press; then releases it and waits for that.
    void type(unsigned keycode);
    // Starts watching the window for a key press that types `character`, on a thread of its own, as the
    // process of a real window reads its connection: it sees the key when the server delivers it, whatever
    // this thread is doing meanwhile. Other keys are passed over. The window's connection is the watch's
    // until waitForTyped returns.
    void watchForTyped(char character);
    // Runs this thread's Qt event loop, for the work of this process that gets the key there, until the
    // watched key has reached the window; returns the moment it did, or nothing when it has not come within
    // `limit` (the watch ends then too).
    std::optional<std::chrono::steady_clock::time_point> waitForTyped(std::chrono::milliseconds limit);
    // Whether a press of the key has reached the window since the last call, without waiting: for a key that
    // another client posts while the caller runs its own event loop. Other events are passed over. The window
    // pastes as a text window does: on Control+V it asks the CLIPBOARD selection's owner for its text, which
    // tells a program pasting there that its paste was taken.
    bool hasPressed(unsigned keycode);

private:
    struct Connections;

    XServer server_;
    std::unique_ptr<Connections> x_;
};

// One desktop for the whole benchmark program, started on first use.
Desktop& desktop();

// Runs the program's benchmarks in a Qt core application, whose event loop the benchmarks may run.
int runBenchmarks(int argc, char** argv);
// Runs the program's benchmarks in a Qt widgets application on the private desktop; `prepare` runs once the
// desktop is up, before the application connects to it.
int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& prepare);

} // namespace velto::bench
