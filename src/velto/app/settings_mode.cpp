/*
 * Opens the settings window on request and, after it closes, restarts the agent once nothing is
 * busy. The window's close callback leads to `settingsClosed`, which schedules `restartWhenIdle`;
 * the first wait and the repeated ones share one work item, so a single cancel stops either.
 */
#include "velto/app/settings_mode.h"

#include "velto/settings/settings_window.h"

#include <QLoggingCategory>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcSettingsMode, "velto.app.settings")

using namespace std::chrono_literals;

// From the window's closing to the restart, and between two looks while a feature is busy.
constexpr Scheduler::Duration restartDelay = 1000ms;

} // namespace

SettingsMode::SettingsMode(Scheduler& scheduler, WindowMaker makeWindow, std::function<bool()> busy,
                           std::function<void()> restartLean)
    : makeWindow_(std::move(makeWindow))
    , busy_(std::move(busy))
    , restartLean_(std::move(restartLean))
    , pendingRelaunch_(scheduler) {
}

SettingsMode::~SettingsMode() = default;

void SettingsMode::showSettings(std::function<void(Outcome)> done) {
    // Cancelled before all else, or the pending restart could end the process with the new window
    // open.
    pendingRelaunch_.cancel();
    if (!window_) {
        window_ = makeWindow_([this] { settingsClosed(); });
        if (!window_) {
            qCDebug(lcSettingsMode) << "Settings requested; this build has no settings window";
            if (done)
                done(Outcome::noSettingsWindow);
            return;
        }
    }
    window_->reload();
    window_->show();
    if (done)
        window_->whenShown([done = std::move(done)](SettingsWindow::Showing showing) {
            done(showing == SettingsWindow::Showing::shown ? Outcome::shown : Outcome::noDisplay);
        });
}

void SettingsMode::closeSettings() {
    if (window_)
        window_->performClose();
}

void SettingsMode::settingsClosed() {
    window_.reset();
    pendingRelaunch_.schedule(restartDelay, [this] { restartWhenIdle(); });
}

// If `busy_` is true at 1 s and 2 s after closing and false at 3 s, the restart comes at about 3
// s.
void SettingsMode::restartWhenIdle() {
    if (busy_()) {
        pendingRelaunch_.schedule(restartDelay, [this] { restartWhenIdle(); });
        return;
    }
    // Returns only on failure; nothing is scheduled then until a settings window closes again.
    restartLean_();
}

} // namespace velto
