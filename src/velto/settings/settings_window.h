#pragma once

#include "velto/config/config.h"

#include <functional>

namespace velto {

// The settings window as the agent's shell drives it: created when the user asks for the settings, shown
// and raised on every request, told of edits made to the configuration file outside it, and closed from
// the application menu. It calls back once its window has closed, and is dropped then. Main thread only.
class SettingsWindow {
public:
    // How a request to show the window ended.
    enum class Showing {
        // The window is on the screen.
        shown,
        // The program runs without a display: nobody sees the window.
        noDisplay,
    };

    virtual ~SettingsWindow() = default;

    // Copies the running configuration into the window's working copy and reads every status again.
    virtual void reload() = 0;
    // The window's working copy of the configuration.
    virtual const Config& config() const = 0;
    // Shows an edit made outside the window; the window does not save it again.
    virtual void setConfig(const Config& config) = 0;
    // Shows the window, raised and with the keyboard focus.
    virtual void show() = 0;
    // Calls `done` once the window shown is on the screen (at once when it is), or at once with noDisplay;
    // never when the window goes first.
    virtual void whenShown(std::function<void(Showing)> done) = 0;
    // Closes the window as its close button does.
    virtual void performClose() = 0;
};

} // namespace velto
