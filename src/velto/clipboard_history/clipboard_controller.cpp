/*
 * Joins the pasteboard, the history store and the panel. A copy travels from the monitor's check
 * through capture(), which reads it on the executor, to record(), which files it and hands its key
 * back to the monitor; a choice in the panel travels through use() to the pasteboard and, for a
 * paste, on to pasteWhenFocusReturned(). Whether store_ and monitor_ exist follows from config_
 * through apply(), so the methods test them before use. userWindow_, noted in toggle() before the
 * panel opens, links the panel's closing with the later paste.
 */
#include "velto/clipboard_history/clipboard_controller.h"

#include "base/scheduler.h"
#include "platform/accessibility_trust.h"
#include "platform/focused_application.h"
#include "platform/virtual_keys.h"
#include "velto/clipboard_history/clipboard_monitor.h"
#include "velto/clipboard_history/history_panel.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/pasteboard_content.h"
#include "velto/desktop/clipboard.h"
#include "velto/theme/recording_indicator.h"

#include <algorithm>

namespace velto {
namespace {

using namespace std::chrono_literals;

// The paste waits this long after the panel closed, and then for the user's window to have the focus
// again, looking every `focusPoll` up to `focusWait` after the close.
constexpr Scheduler::Duration pasteDelay = 120ms;
constexpr Scheduler::Duration focusPoll = 40ms;
constexpr Scheduler::Duration focusWait = 1000ms;
// The first look comes at 120 ms and the last at about 1000 ms: (1000 - 120) / 40 = 22 polls after
// the first, so 23 attempts.
constexpr int focusAttempts = static_cast<int>((focusWait - pasteDelay) / focusPoll) + 1;

} // namespace

ClipboardController::ClipboardController(ClipboardConfig config, ClipboardServices services)
    : config_(std::move(config))
    , services_(std::move(services))
    , reading_(services_.executor)
    , panel_(std::make_unique<HistoryPanel>(services_.theme, services_.defaults, services_.scheduler.clock(),
                                            services_.screens))
    , indicator_(
          std::make_unique<RecordingIndicator>(services_.theme, services_.scheduler, services_.screens))
    , paste_(services_.scheduler) {
    // The controller owns the panel, so the callbacks never outlive it.
    panel_->onUse = [this](const ClipItem& item, HistoryAction action) { use(item, action); };
    panel_->onDelete = [this](const ClipItem& item) {
        if (!store_)
            return;
        store_->remove(item);
        refreshPanel();
    };
    panel_->onTogglePin = [this](const ClipItem& item) {
        if (!store_)
            return;
        store_->setPinned(item, !item.pinned, config_.limit);
        refreshPanel();
    };
    panel_->imageURL = [this](const ClipItem& item) {
        return store_ ? store_->imageURL(item) : std::nullopt;
    };
    panel_->applicationEntry = [&applications = services_.clipboard.applications()](const QString& id) {
        return applications.entryFor(id);
    };
    entriesRead_ = services_.clipboard.applications().onRead([this] { panel_->applicationsRead(); });
    panel_->onClosed = [this](bool giveFocusBack) { panelClosed(giveFocusBack); };
    // Runs last: with the history on, the monitor's first check can reach refreshPanel(), which
    // uses the panel.
    apply();
}

ClipboardController::~ClipboardController() = default;

std::unique_ptr<HistoryStore> ClipboardController::openStore() const {
    return std::make_unique<HistoryStore>(services_.directory, services_.scheduler.clock(), services_.print);
}

// Brings the store and the monitor in line with config_.enabled. What is already open stays, so a
// change of another setting neither reopens the store nor repeats the monitor's first check.
void ClipboardController::apply() {
    if (!config_.enabled) {
        panel_->close();
        // The reading's completion calls back into the monitor, so it is cancelled before the
        // monitor is destroyed.
        reading_.cancel();
        monitor_.reset();
        store_.reset();
        return;
    }
    if (!store_)
        store_ = openStore();
    if (!monitor_) {
        monitor_ = std::make_unique<ClipboardMonitor>(
            services_.clipboard, services_.focus, services_.scheduler, services_.defaults,
            [this](const std::optional<QString>& seenKey, ClipboardMonitor::Done done) {
                capture(seenKey, std::move(done));
            });
        monitor_->check();
    }
}

void ClipboardController::update(const ClipboardConfig& config) {
    const bool limitChanged = config.limit != config_.limit;
    config_ = config;
    apply();
    if (limitChanged && store_)
        store_->trim(config_.limit);
    refreshPanel();
}

void ClipboardController::refreshPanel() {
    if (panel_->isOpen() && store_)
        panel_->update(store_->index().ordered());
}

std::optional<QString> ClipboardController::focusedBundleId() const {
    const std::optional<ApplicationTarget> application = services_.focus.application();
    return application ? application->bundleId : std::nullopt;
}

void ClipboardController::capture(const std::optional<QString>& seenKey,
                                  std::function<void(const std::optional<QString>&)> done) {
    if (!store_) {
        // The monitor holds back further checks until `done` runs, so this path has to call it
        // too.
        done(std::nullopt);
        return;
    }
    // The application in front when the content changed copied it, whenever its owner answers.
    const std::optional<QString> app = focusedBundleId();
    // The owner may answer late or never; the layout switch and everything else on this thread go on.
    std::shared_ptr<PasteboardReader> reader = services_.clipboard.pasteboard().reader();
    // The work holds its own share of the reader, which therefore lives as long as the reading
    // does.
    reading_.run([reader] { return PasteboardContent::read(*reader); },
                 [this, seenKey, app, done = std::move(done)](std::optional<PasteboardContent::Captured> captured) {
                     done(record(captured, seenKey, app));
                 });
}

// Nothing means no content or no store; a key is returned even for content that was skipped. The
// monitor saves that key, so content from an ignored application is still recognised on the first
// check after a restart, when a different application may be in front.
std::optional<QString> ClipboardController::record(const std::optional<PasteboardContent::Captured>& captured,
                                                   const std::optional<QString>& seenKey,
                                                   const std::optional<QString>& app) {
    if (!captured || !store_)
        return std::nullopt;
    const QString& key = captured->item.hash;
    if (key == seenKey)
        return key;
    const std::vector<QString>& ignored = config_.ignoredApps;
    if (app && std::find(ignored.begin(), ignored.end(), *app) != ignored.end())
        return key;
    store_->record(*captured, app, config_.limit);
    refreshPanel();
    return key;
}

void ClipboardController::recordVoice(const QString& transcript) {
    // With the history off, this store stays open afterwards, until apply() next runs with the
    // history still off.
    if (!store_)
        store_ = openStore();
    store_->record(PasteboardContent::voice(transcript), focusedBundleId(), config_.limit);
    HistoryStore::appendVoiceArchive(transcript, services_.scheduler.clock().currentDateTime(),
                                     services_.directory);
    refreshPanel();
}

void ClipboardController::checkPasteboard() {
    if (monitor_)
        monitor_->check();
}

ClipboardHistory::Stats ClipboardController::stats() {
    // With no store open, one is opened for this call alone; store_ stays null, so counting does
    // not change the state other methods test.
    std::unique_ptr<HistoryStore> temporary = store_ ? nullptr : openStore();
    const HistoryStore& store = store_ ? *store_ : *temporary;
    Stats stats;
    for (const ClipItem& item : store.index().items) {
        ++stats.count;
        stats.bytes += item.bytes;
    }
    return stats;
}

void ClipboardController::clear(bool keepPinned) {
    std::unique_ptr<HistoryStore> temporary = store_ ? nullptr : openStore();
    (store_ ? *store_ : *temporary).clear(keepPinned);
    refreshPanel();
}

void ClipboardController::toggle() {
    // The store alone does not show that the history is on, since recordVoice() may have opened
    // it.
    if (!config_.enabled || !store_)
        return;
    if (panel_->isOpen()) {
        panel_->close();
        return;
    }
    // A copy made just before joins the list as soon as it has been read.
    if (monitor_)
        monitor_->check();
    userWindow_ = services_.focus.focusedWindow();
    panel_->open(store_->index().ordered(), config_.position, services_.trust.isTrusted());
}

void ClipboardController::panelClosed(bool giveFocusBack) {
    // Closed because the user went to another window: the focus stays where they put it.
    if (giveFocusBack && userWindow_)
        services_.focus.focusWindow(*userWindow_);
}

void ClipboardController::use(const ClipItem& item, HistoryAction action) {
    if (!store_)
        return;
    const std::optional<PasteboardContent::Payload> payload = store_->payload(item);
    if (!payload) {
        store_->remove(item);
        indicator_->showMessage(QStringLiteral("That entry's content is gone"), true);
        return;
    }
    PasteboardContent::write(item, *payload, action == HistoryAction::pastePlain,
                             services_.clipboard.pasteboard());
    // Marks the write as the program's own. The monitor's check for it is queued, so it runs after
    // this and skips the change instead of recording the entry anew.
    services_.clipboard.noteOwnWrite();
    store_->touch(item);
    if (action == HistoryAction::copy)
        return;
    paste_.schedule(pasteDelay, [this] { pasteWhenFocusReturned(focusAttempts); });
}

// Without trust there is no polling: the call goes straight to the message about pasting by hand.
// With it, each call looks once and reschedules itself until attemptsLeft is 1. When no window was
// noted, the focus counts as returned.
void ClipboardController::pasteWhenFocusReturned(int attemptsLeft) {
    const bool trusted = services_.trust.isTrusted();
    const bool focusReturned = !userWindow_ || services_.focus.focusedWindow() == userWindow_;
    if (trusted && !focusReturned && attemptsLeft > 1) {
        paste_.schedule(focusPoll, [this, attemptsLeft] { pasteWhenFocusReturned(attemptsLeft - 1); });
        return;
    }
    // Posted anywhere else, the paste would land in the wrong window.
    if (trusted && !focusReturned) {
        indicator_->showMessage(Clipboard::focusNotBackMessage, true);
        return;
    }
    // The entry is already on the pasteboard, so when the keystroke cannot be posted the user can
    // still paste it.
    if (trusted && services_.clipboard.postCommand(VirtualKey::v))
        return;
    indicator_->showMessage(services_.clipboard.pasteByHand(trusted), true);
}

} // namespace velto
