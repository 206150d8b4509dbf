#pragma once

#include "base/executor.h"
#include "base/scheduler.h"
#include "base/subscription.h"
#include "platform/focused_application.h"
#include "velto/clipboard_history/clipboard_history.h"
#include "velto/clipboard_history/history_panel_keys.h"
#include "velto/clipboard_history/pasteboard_content.h"
#include "velto/theme/work_screen.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace velto {

class AccessibilityTrust;
class Clipboard;
class ClipboardMonitor;
class FocusedApplication;
class HistoryPanel;
class HistoryStore;
class RecordingIndicator;
class ThemeManager;
struct ClipItem;

// What clipboard history works with.
struct ClipboardServices {
    // Pasteboard coordination, and through it the general pasteboard.
    Clipboard& clipboard;
    // The focused application, whose copies an ignored application's are; its activations are check moments.
    FocusedApplication& focus;
    // The monitor's retries and queued checks; its clock dates the entries.
    Scheduler& scheduler;
    // Reads another application's content away from the main thread.
    Executor& executor;
    // The user defaults: the change count and content key seen last.
    QSettings& defaults;
    // Receives the history's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
    // The history folder: HistoryStore::defaultDirectory() in the program.
    QString directory;
    // The overlay look of the history panel and the status pill.
    ThemeManager& theme;
    // Whether a chosen entry may be pasted into the user's window, or only copied.
    const AccessibilityTrust& trust;
    // Where the status pill shows.
    const WorkScreen& screens = WorkScreen::underThePointer();
};

// The clipboard history feature: switches with the configuration, records the pasteboard's changes through
// the monitor and the store while it is on, records every dictation, and opens the history panel and
// carries out what the user chooses in it. Created once by the app shell. Main thread only.
class ClipboardController final : public ClipboardHistory {
public:
    // Applies the section at once: a history that is on starts, and records the current content unless it
    // was seen before.
    ClipboardController(ClipboardConfig config, ClipboardServices services);
    ~ClipboardController() override;
    ClipboardController(const ClipboardController&) = delete;
    ClipboardController& operator=(const ClipboardController&) = delete;

    void update(const ClipboardConfig& config) override;
    void recordVoice(const QString& transcript) override;
    void checkPasteboard() override;
    Stats stats() override;
    void clear(bool keepPinned) override;
    void toggle() override;

    const ClipboardConfig& config() const { return config_; }
    // The open store: while the history is on, and after a dictation while it is off. Null otherwise.
    HistoryStore* store() const { return store_.get(); }
    // Present while the history is on.
    ClipboardMonitor* monitor() const { return monitor_.get(); }
    HistoryPanel& panel() const { return *panel_; }
    RecordingIndicator& indicator() const { return *indicator_; }

private:
    void apply();
    std::unique_ptr<HistoryStore> openStore() const;
    // The monitor's change handler: reads the current content away from the main thread, records it, and
    // hands its content key to `done`.
    void capture(const std::optional<QString>& seenKey, std::function<void(const std::optional<QString>&)> done);
    // Records what was read, unless it was seen before or copied in an ignored application; its content key.
    std::optional<QString> record(const std::optional<PasteboardContent::Captured>& captured,
                                  const std::optional<QString>& seenKey, const std::optional<QString>& app);
    std::optional<QString> focusedBundleId() const;
    // Shows the store's entries in the panel again, when both are open.
    void refreshPanel();
    // Puts the chosen entry on the pasteboard and, for the paste actions, pastes it into the user's window.
    void use(const ClipItem& item, HistoryAction action);
    // Pastes once the window the panel was opened over has the focus again, until `attemptsLeft` run out.
    void pasteWhenFocusReturned(int attemptsLeft);
    void panelClosed(bool giveFocusBack);

    ClipboardConfig config_;
    ClipboardServices services_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<ClipboardMonitor> monitor_;
    // The monitor's reading in flight; its result is dropped once the monitor is gone.
    LatestQuery reading_;
    std::unique_ptr<HistoryPanel> panel_;
    std::unique_ptr<RecordingIndicator> indicator_;
    // The window that was active when the panel opened: it gets the focus back, and the paste.
    std::optional<WindowHandle> userWindow_;
    WorkItem paste_;
    // The panel's icons and names follow the desktop entries as they are read.
    Subscription entriesRead_;
};

} // namespace velto
