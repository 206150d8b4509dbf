#pragma once

#include "base/callback_guard.h"
#include "base/executor.h"
#include "base/scheduler.h"
#include "velto/config/tmux_pip_config.h"
#include "velto/multiplexers/tmux.h"
#include "velto/theme/work_screen.h"
#include "velto/tmux_pip/tmux_pip.h"

#include <QString>
#include <QtGui/qwindowdefs.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

class TmuxPiPPanel;

// Brings the running application with this identifier to the front together with all its windows. The app
// shell fills it in from the platform's window activation; without it, expanding only hides the panel.
using ApplicationActivator = std::function<void(const QString& bundleId)>;
// Asks the desktop to show one of the program's windows on every workspace; the shell fills it in from the
// platform's window service.
using EveryDesktop = std::function<void(WId window)>;

// Drives tmux picture-in-picture: owns the floating panel and its refresh timer, reads the window
// information and the coloured text of the active pane of one tmux session off the main thread (at most one
// refresh at a time), and redraws only when the text differs from the last text drawn, unless forced.
// The app shell creates one for the life of the process; the hot keys call nextWindow(), previousWindow()
// and toggle(). Main thread only.
class TmuxPiPController final : public TmuxPiP {
public:
    // Shows nothing and starts nothing, whatever `config.enabled` says. The panel is first shown on the
    // screen where the user works, as `screens` finds it.
    TmuxPiPController(TmuxPiPConfig config, Executor& executor, Scheduler& scheduler,
                      ApplicationActivator activate = {}, EveryDesktop everyDesktop = {},
                      const WorkScreen& screens = WorkScreen::underThePointer());
    ~TmuxPiPController() override;
    TmuxPiPController(const TmuxPiPController&) = delete;
    TmuxPiPController& operator=(const TmuxPiPController&) = delete;

    // Stores the section; switching `enabled` on shows the panel, switching it off hides it. The session
    // applies from the next refresh, the poll interval from the next show, the corner only to a panel not
    // created yet.
    void updateConfig(const TmuxPiPConfig& config) override;
    const TmuxPiPConfig& config() const { return config_; }

    void show();
    void hide();
    // Hides a visible panel, shows it otherwise.
    void toggle() override;
    // Moves tmux to the next or previous pane (or window, when the window has one pane) and then redraws,
    // also when the text did not change. tmux switches even while the panel is hidden.
    void nextWindow() override;
    void previousWindow() override;
    // Starts a refresh unless the panel is hidden or a refresh is already running; without `force` an
    // unchanged text is not drawn again.
    void triggerUpdate(bool force);
    // Brings Ghostty to the front and hides the panel.
    void expandToGhostty();

    // The panel, once it was first shown; null before.
    TmuxPiPPanel* panel() const { return panel_.get(); }
    bool isUpdating() const { return isUpdating_; }
    bool isPolling() const { return timer_.isPending(); }

private:
    using Step = bool (*)(const std::optional<QString>& binary, const std::optional<QString>& session);

    struct Capture {
        std::optional<Tmux::WindowInfo> window;
        std::optional<QString> text;
    };

    TmuxPiPPanel& ensurePanel();
    void startPolling();
    void scheduleTick(Scheduler::Duration interval);
    void apply(const Capture& capture, bool force);
    void cycle(Step step);
    void sendSteps();
    std::optional<QString> targetSession() const;

    TmuxPiPConfig config_;
    Scheduler& scheduler_;
    Executor& executor_;
    ApplicationActivator activate_;
    EveryDesktop everyDesktop_;
    const WorkScreen& screens_;
    std::unique_ptr<TmuxPiPPanel> panel_;
    WorkItem timer_;
    // The text last drawn; kept whole rather than hashed, so that equal texts are never confused.
    std::optional<QString> lastCaptured_;
    bool isUpdating_ = false;
    // The captures, at most one at a time; a result that arrives after the controller is gone is dropped.
    LatestQuery capture_;
    // Every press of next or previous moves tmux once, in the order pressed: the presses made while a batch
    // runs wait here and go to tmux together once it is done.
    std::vector<Step> steps_;
    bool stepping_ = false;
    CallbackGuard lifetime_;
};

} // namespace velto
