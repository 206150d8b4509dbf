#pragma once

#include "base/scheduler.h"
#include "base/subscription.h"

#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace velto {

class Clipboard;
class FocusedApplication;

// Notices changes of the general pasteboard without polling: its change count is compared with the last one
// seen when another application becomes active, when the pasteboard reports a change by another application
// (queued, never inside a write), and whenever its owner asks (before the history opens, on keyboard
// activity). While the program itself borrows the pasteboard it looks again every 0.4 s instead. The count
// seen last is kept in the user defaults, with the content key of what was read last: the desktop's count
// starts again with every run, so the first check of a monitor reads the content and lets its owner skip
// content it has seen before. Main thread only.
class ClipboardMonitor final {
public:
    // Receives the content key of what was read, nothing when nothing was read.
    using Done = std::function<void(const std::optional<QString>& key)>;
    // Reads and records the current content, then calls `done`, at once or later (the content is read away
    // from the main thread); `seenKey` is the content key of what was read before, when content with that
    // key is not to be recorded again.
    using OnChange = std::function<void(const std::optional<QString>& seenKey, Done done)>;

    static constexpr Scheduler::Duration borrowedRetry{400};
    static inline const QString changeCountKey = QStringLiteral("clipboardChangeCount");
    static inline const QString contentKeyKey = QStringLiteral("clipboardContentKey");

    // Reads the count seen last and starts observing; does not check by itself.
    ClipboardMonitor(Clipboard& clipboard, FocusedApplication& focus, Scheduler& scheduler,
                     QSettings& defaults, OnChange onChange);
    ClipboardMonitor(const ClipboardMonitor&) = delete;
    ClipboardMonitor& operator=(const ClipboardMonitor&) = delete;

    // The change test: runs `onChange` when the count moved and the change is not the program's own. A check
    // that arrives while `onChange` runs, until it is done, follows it instead of running beside it.
    void check();

    qint64 lastChangeCount() const { return lastChangeCount_; }

private:
    void test();
    void changed(const std::optional<QString>& key);

    Clipboard& clipboard_;
    Scheduler& scheduler_;
    QSettings& defaults_;
    OnChange onChange_;
    qint64 lastChangeCount_;
    bool firstCheck_ = true;
    bool changing_ = false;
    bool checkAgain_ = false;
    WorkItem retry_;
    WorkItem queuedCheck_;
    Subscription activations_;
    Subscription changes_;
};

} // namespace velto
