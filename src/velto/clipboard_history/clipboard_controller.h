#pragma once

#include "velto/clipboard_history/clipboard_history.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace velto {

class Clipboard;
class ClipboardMonitor;
class FocusedApplication;
class HistoryStore;
class Scheduler;

// What clipboard history works with.
struct ClipboardServices {
    // Pasteboard coordination, and through it the general pasteboard.
    Clipboard& clipboard;
    // The focused application, whose copies an ignored application's are; its activations are check moments.
    FocusedApplication& focus;
    // The monitor's retries and queued checks; its clock dates the entries.
    Scheduler& scheduler;
    // The user defaults: the change count and content key seen last.
    QSettings& defaults;
    // Receives the history's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
    // The history folder: HistoryStore::defaultDirectory() in the program.
    QString directory;
};

// The clipboard history feature: switches with the configuration, records the pasteboard's changes through
// the monitor and the store while it is on, and records every dictation. Created once by the app shell.
// Main thread only.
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

    const ClipboardConfig& config() const { return config_; }
    // The open store: while the history is on, and after a dictation while it is off. Null otherwise.
    HistoryStore* store() const { return store_.get(); }
    // Present while the history is on.
    ClipboardMonitor* monitor() const { return monitor_.get(); }

private:
    void apply();
    std::unique_ptr<HistoryStore> openStore() const;
    // The monitor's change handler: records the current content; returns its content key.
    std::optional<QString> capture(const std::optional<QString>& seenKey);
    std::optional<QString> focusedBundleId() const;

    ClipboardConfig config_;
    ClipboardServices services_;
    std::unique_ptr<HistoryStore> store_;
    std::unique_ptr<ClipboardMonitor> monitor_;
};

} // namespace velto
