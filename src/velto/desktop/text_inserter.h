#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "velto/desktop/clipboard.h"

#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace velto {

class AccessibilityTrust;
class KeySynthesizer;

// Puts text into the focused application: pasting it through the general pasteboard, typing it as synthetic
// key events, or deleting characters before the cursor. Main thread only.
class TextInserter final {
public:
    enum class Outcome {
        // The text went on the pasteboard and the paste chord was sent; the previous content comes back.
        pasted,
        // The text went on the pasteboard and stays there; no paste chord was sent.
        copiedOnly,
        // The user's content could not be saved whole, so the text did not go on the pasteboard.
        clipboardKept,
    };
    // `whyNot` says, for clipboardKept, why the content could not be saved (Clipboard::SavedContent).
    using InsertDone = std::function<void(Outcome outcome, const QString& whyNot)>;

    // How long after a paste the user's content comes back at the earliest, and at the latest when the
    // application never takes the pasted text.
    static constexpr Scheduler::Duration restoreDelay{500};
    static constexpr Scheduler::Duration restoreDeadline{5000};
    // Text is typed in chunks of at most this many UTF-16 units.
    static constexpr qsizetype typingChunkUnits = 20;

    TextInserter(Clipboard& clipboard, KeySynthesizer& keys, Scheduler& scheduler,
                 const AccessibilityTrust& accessibility);
    // Pending restores are dropped: the pasted text stays on the pasteboard.
    ~TextInserter();
    TextInserter(const TextInserter&) = delete;
    TextInserter& operator=(const TextInserter&) = delete;

    // Pastes once the user's content is saved whole, which takes a moment when another application owns it:
    // `done` runs then, possibly before this returns. Typing and deleting asked for meanwhile wait for the
    // paste, so that everything arrives in the order asked for.
    void insert(const QString& text, InsertDone done = {});
    // Leaves the text on the pasteboard, as insert() does when it cannot paste: for the user to paste where
    // the program could not.
    void copy(const QString& text);
    void type(const QString& text);
    // Text from outside (a speech service) as a paste of it would put it in the focused window, for
    // typeAsPasted(): a control character presses no key, so tabs become spaces and the others go; line
    // breaks stay, except in a terminal, where a paste types none and a typed one would run the command line,
    // and each becomes a space.
    QString asPasted(const QString& text) const;
    // Types text that asPasted() gave; a part with a line break goes in as a paste, which puts the line break
    // where a paste does instead of pressing Return.
    void typeAsPasted(const QString& text);
    void deleteBackwards(qint64 count);

private:
    struct PendingRestore {
        qint64 expectedChangeCount;
        Clipboard::Snapshot snapshot;
        Clock::TimePoint deadline;
    };
    // Puts the text on the pasteboard, marked as the program's own, passing content; gives the change count.
    qint64 write(const QString& text);
    // Pastes over saved content.
    Outcome paste(const QString& text, Clipboard::Snapshot snapshot);
    // Runs `step` now, or after the pastes still saving the user's content.
    void inOrder(std::function<void()> step);
    // Runs the steps that waited, up to the next paste that has to save first.
    void runWaitingSteps();
    void scheduleRestore(PendingRestore restore, Scheduler::Duration delay);
    void checkRestore(PendingRestore restore);
    std::optional<Clipboard::Snapshot> takeSnapshotOfUnrestoredPaste();

    Clipboard& clipboard_;
    KeySynthesizer& keys_;
    Scheduler& scheduler_;
    const AccessibilityTrust& accessibility_;
    std::map<Scheduler::CallId, PendingRestore> pendingRestores_;
    // Whether a paste waits for the user's content to be saved; the steps asked for since wait behind it.
    bool saving_ = false;
    std::deque<std::function<void()>> waiting_;
    CallbackGuard guard_;
};

} // namespace velto
