#pragma once

#include "base/scheduler.h"

#include <functional>
#include <memory>

namespace velto {

class SettingsWindow;

// The settings window's life in the agent. A request to show the settings creates the window in place when
// there is none and shows it raised with its working copy reloaded; closing it drops the window and, 1.0 s
// later, restarts the agent lean, which gives back what the window and its live previews took. The restart
// waits, looking again every 1.0 s, while some feature is busy (a dictation, a polish, a key held in the key
// engine, the clipboard's content held by the program), so that no work or content is lost; a new request
// to show the settings cancels it. Whoever asked for the settings learns when the window is on the screen, or
// why it cannot be. Main thread only.
class SettingsMode final {
public:
    // Makes the window, not shown yet, which calls its argument once it has closed; nothing when this build
    // has no settings window.
    using WindowMaker = std::function<std::unique_ptr<SettingsWindow>(std::function<void()> onClose)>;

    // `restartLean` replaces the process; it returns only when that failed.
    SettingsMode(Scheduler& scheduler, WindowMaker makeWindow, std::function<bool()> busy,
                 std::function<void()> restartLean);
    ~SettingsMode();
    SettingsMode(const SettingsMode&) = delete;
    SettingsMode& operator=(const SettingsMode&) = delete;

    // How a request to show the settings ended.
    enum class Outcome {
        shown,
        // The agent runs without a display.
        noDisplay,
        // This build has no settings window.
        noSettingsWindow,
    };

    // `done`, when given, is called once the window is on the screen, or when it cannot be shown.
    void showSettings(std::function<void(Outcome)> done = {});
    // The application menu's "Close Settings": closes the window, if any, as its close button does.
    void closeSettings();

    // The open window; null while there is none.
    SettingsWindow* window() const { return window_.get(); }
    bool isRestartPending() const { return pendingRelaunch_.isPending(); }

private:
    void settingsClosed();
    void restartWhenIdle();

    WindowMaker makeWindow_;
    std::function<bool()> busy_;
    std::function<void()> restartLean_;
    std::unique_ptr<SettingsWindow> window_;
    WorkItem pendingRelaunch_;
};

} // namespace velto
