/*
 * Turns movements of the pasteboard's change count into calls of onChange_, one at a time. check()
 * either notes in checkAgain_ that a call is still running or goes on to test(), which compares
 * the counts and starts the reading; changed() ends it, saves the key and runs the check that was
 * held back. The owner must therefore call `done` for each onChange_, or no later change is looked
 * at.
 */
#include "velto/clipboard_history/clipboard_monitor.h"

#include "base/user_defaults.h"
#include "platform/focused_application.h"
#include "velto/desktop/clipboard.h"

#include <QSettings>

namespace velto {
namespace {

qint64 savedChangeCount(const QSettings& defaults) {
    bool isNumber = false;
    const qint64 count = defaults.value(ClipboardMonitor::changeCountKey).toLongLong(&isNumber);
    return isNumber ? count : -1;
}

} // namespace

ClipboardMonitor::ClipboardMonitor(Clipboard& clipboard, FocusedApplication& focus, Scheduler& scheduler,
                                   QSettings& defaults, OnChange onChange)
    : clipboard_(clipboard)
    , scheduler_(scheduler)
    , defaults_(defaults)
    , onChange_(std::move(onChange))
    , lastChangeCount_(savedChangeCount(defaults))
    , retry_(scheduler)
    , queuedCheck_(scheduler)
    , activations_(focus.onActivated([this](const ApplicationTarget&) { check(); }))
    , changes_(clipboard.pasteboard().onChanged(
          [this] { queuedCheck_.schedule(Scheduler::Duration::zero(), [this] { check(); }); })) {
}

void ClipboardMonitor::check() {
    if (changing_) {
        checkAgain_ = true;
        return;
    }
    checkAgain_ = false;
    test();
}

void ClipboardMonitor::test() {
    const qint64 count = clipboard_.pasteboard().changeCount();
    if (count == lastChangeCount_ && !firstCheck_)
        return;
    // The count is not yet stored and firstCheck_ not yet cleared, so the retry finds the same
    // change.
    if (clipboard_.borrowers() != 0) {
        retry_.schedule(borrowedRetry, [this] { check(); });
        return;
    }
    lastChangeCount_ = count;
    defaults_.setValue(changeCountKey, count);
    const bool first = std::exchange(firstCheck_, false);
    if (count == clipboard_.ownChangeCount()) {
        saveUserDefaults(defaults_);
        return;
    }
    std::optional<QString> seenKey;
    // Later changes carry no key, so copying the same content again reaches the history again.
    if (first) {
        const QString saved = defaults_.value(contentKeyKey).toString();
        if (!saved.isEmpty())
            seenKey = saved;
    }
    // Set before the call, because `done` may run inside it and clear the flag.
    changing_ = true;
    onChange_(seenKey, [this](const std::optional<QString>& key) { changed(key); });
}

void ClipboardMonitor::changed(const std::optional<QString>& key) {
    changing_ = false;
    defaults_.setValue(contentKeyKey, key.value_or(QString()));
    // The agent may be stopped at any moment; the next run must find what this one saw.
    saveUserDefaults(defaults_);
    if (checkAgain_)
        check();
}

} // namespace velto
