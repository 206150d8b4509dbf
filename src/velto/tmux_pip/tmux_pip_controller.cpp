#include "velto/tmux_pip/tmux_pip_controller.h"

#include "velto/multiplexers/ghostty.h"
#include "velto/tmux_pip/tmux_ansi_parser.h"
#include "velto/tmux_pip/tmux_pip_geometry.h"
#include "velto/tmux_pip/tmux_pip_panel.h"

#include <QFontDatabase>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velto {
namespace {

// The shortest time between two refreshes, whatever the configuration says; the longest only keeps an
// absurd configured value from overflowing the timer.
constexpr double minimumPollSeconds = 0.05;
constexpr double maximumPollSeconds = 24 * 60 * 60;

// The window text, with the active pane's position when the window has several.
QString windowLabel(const Tmux::WindowInfo& info) {
    if (info.paneCount < 2)
        return info.window;
    return info.window + QStringLiteral(" (pane %1/%2)").arg(info.paneIndex).arg(info.paneCount);
}

QFont paneFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(10);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

TmuxPiPController::TmuxPiPController(TmuxPiPConfig config, Executor& executor, Scheduler& scheduler,
                                     ApplicationActivator activate, EveryDesktop everyDesktop,
                                     const WorkScreen& screens)
    : config_(std::move(config))
    , scheduler_(scheduler)
    , executor_(executor)
    , activate_(std::move(activate))
    , everyDesktop_(std::move(everyDesktop))
    , screens_(screens)
    , timer_(scheduler)
    , capture_(executor) {
}

TmuxPiPController::~TmuxPiPController() = default;

void TmuxPiPController::updateConfig(const TmuxPiPConfig& config) {
    const bool wasEnabled = config_.enabled;
    config_ = config;
    if (config_.enabled && !wasEnabled)
        show();
    else if (!config_.enabled && wasEnabled)
        hide();
}

void TmuxPiPController::show() {
    TmuxPiPPanel& panel = ensurePanel();
    // It comes back where it was left, unless no screen shows that place any more.
    panel.keepOnScreen();
    panel.show();
    panel.raise();
    startPolling();
    triggerUpdate(true);
}

void TmuxPiPController::hide() {
    timer_.cancel();
    if (panel_)
        panel_->hide();
}

void TmuxPiPController::toggle() {
    if (panel_ && panel_->isVisible())
        hide();
    else
        show();
}

void TmuxPiPController::nextWindow() {
    cycle(&Tmux::cycleNext);
}

void TmuxPiPController::previousWindow() {
    cycle(&Tmux::cyclePrevious);
}

void TmuxPiPController::cycle(Step step) {
    steps_.push_back(step);
    if (!stepping_)
        sendSteps();
}

// Not serialised with refreshes: the steps may run while a refresh is in flight.
void TmuxPiPController::sendSteps() {
    stepping_ = true;
    executor_.submit([this, steps = std::exchange(steps_, {}), session = targetSession(),
                      alive = lifetime_.lifetimeTicket()]() -> Executor::Continuation {
        for (const Step step : steps)
            step(std::nullopt, session);
        return [this, alive] {
            if (!alive.valid())
                return;
            stepping_ = false;
            if (!steps_.empty())
                sendSteps();
            else
                triggerUpdate(true);
        };
    });
}

void TmuxPiPController::triggerUpdate(bool force) {
    if (!panel_ || !panel_->isVisible() || isUpdating_)
        return;
    isUpdating_ = true;
    capture_.run(
        [session = targetSession()] {
            Capture capture;
            capture.window = Tmux::currentWindowInfo(std::nullopt, session);
            capture.text = Tmux::capturePane(std::nullopt, session, true);
            return capture;
        },
        [this, force](const Capture& capture) {
            apply(capture, force);
            isUpdating_ = false;
        });
}

void TmuxPiPController::apply(const Capture& capture, bool force) {
    // A failed capture keeps the last header and text on the panel.
    if (!capture.text || (!force && capture.text == lastCaptured_))
        return;
    if (!panel_ || !panel_->isVisible())
        return;
    lastCaptured_ = capture.text;
    if (capture.window)
        panel_->setHeader(capture.window->session, windowLabel(*capture.window));
    panel_->setText(TmuxANSIParser::parse(*capture.text, paneFont()));
}

void TmuxPiPController::expandToGhostty() {
    if (activate_)
        activate_(Ghostty::bundleId);
    hide();
}

TmuxPiPPanel& TmuxPiPController::ensurePanel() {
    if (panel_)
        return *panel_;
    const QScreen* screen = screens_.screen();
    const QRect visibleFrame = screen ? screen->availableGeometry() : TmuxPiPGeometry::fallbackScreen;
    const QSize size = TmuxPiPGeometry::initialSize;
    // The panel lives inside the controller, so its callbacks cannot outlive it.
    panel_ = std::make_unique<TmuxPiPPanel>(
        QRect(TmuxPiPGeometry::cornerOrigin(PiPCorner::bottomRight, visibleFrame, size), size),
        [this] { hide(); }, [this] { expandToGhostty(); });
    panel_->setPinnedCorner(config_.corner);
    if (screen)
        panel_->move(panel_->targetOrigin(config_.corner, *screen));
    // The panel floats over every workspace: it stays in view when the user changes workspace.
    if (everyDesktop_)
        everyDesktop_(panel_->winId());
    return *panel_;
}

// The interval is read here, when the panel is shown: a changed interval applies from the next show.
void TmuxPiPController::startPolling() {
    const double seconds = std::clamp(config_.pollInterval, minimumPollSeconds, maximumPollSeconds);
    scheduleTick(Scheduler::Duration(std::llround(seconds * 1000)));
}

// A repeating tick: each one schedules the next; hide() cancels the pending one.
void TmuxPiPController::scheduleTick(Scheduler::Duration interval) {
    timer_.schedule(interval, [this, interval] {
        scheduleTick(interval);
        triggerUpdate(false);
    });
}

std::optional<QString> TmuxPiPController::targetSession() const {
    if (config_.session.isEmpty())
        return std::nullopt;
    return config_.session;
}

} // namespace velto
