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
class InputSources;
class KeySynthesizer;

// Puts text into the focused application: pasting it through the general pasteboard, typing it as synthetic
// key events, or deleting characters before the cursor. Typed text arrives as if pasted: it never goes
// through an input method that composes. What is typed, pasted, copied or deleted after a paste waits until
// the user's content is saved and the window has asked for the pasted text, so everything arrives in the
// order it was handed in. Main thread only.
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
    // `whyNot` says, for clipboardKept, why the content could not be saved (Clipboard::SavedContent); for
    // copiedOnly, how to paste by hand (Clipboard::pasteByHand).
    using InsertDone = std::function<void(Outcome outcome, const QString& whyNot)>;

    // How long after a paste the user's content comes back at the earliest, and at the latest when the
    // application never takes the pasted text.
    static constexpr Scheduler::Duration restoreDelay{500};
    static constexpr Scheduler::Duration restoreDeadline{5000};
    // Text is typed in chunks of at most this many UTF-16 units.
    static constexpr qsizetype typingChunkUnits = 20;

    // How often a paste that later input waits for is looked at until its window asks for the text.
    static constexpr Scheduler::Duration pasteLookInterval{10};

    TextInserter(Clipboard& clipboard, KeySynthesizer& keys, InputSources& inputs, Scheduler& scheduler,
                 const AccessibilityTrust& accessibility);
    // Pending restores are dropped: the pasted text stays on the pasteboard.
    ~TextInserter();
    TextInserter(const TextInserter&) = delete;
    TextInserter& operator=(const TextInserter&) = delete;

    // Pastes once the user's content is saved whole, which takes a moment when another application owns it,
    // and after the input asked for before: `done` runs then, possibly before this returns. Typing, deleting
    // and copies asked for meanwhile wait for the paste, so that everything arrives in the order asked for.
    void insert(const QString& text, InsertDone done = {});
    // Leaves the text on the pasteboard, as insert() does when it cannot paste: for the user to paste where
    // the program could not.
    void copy(const QString& text);
    // Types the text as keys where the current input source, read afresh when the text's turn comes, is a
    // keyboard layout and keys are free to type its characters; the rest, and all of it under an input
    // method that composes or into a window that may handle a key ahead of earlier ones, goes in as a
    // paste. What is handed in after it waits for that reading.
    // `pasted` runs for a part that went in as a paste, with how that went. Where the part did not reach the
    // window, the typing and deleting held behind it go neither: they continue or correct text that is not
    // there.
    void type(const QString& text, InsertDone pasted = {});
    // Text from outside (a speech service) as a paste of it would put it in the focused window, for
    // typeAsPasted(): a control character presses no key, so tabs become spaces and the others go; line
    // breaks stay, except in a terminal, where a paste types none and a typed one would run the command line,
    // and each becomes a space.
    QString asPasted(const QString& text) const;
    // Types text that asPasted() gave, as type() does; a part with a line break goes in as a paste, which
    // puts the line break where a paste does instead of pressing Return.
    void typeAsPasted(const QString& text, InsertDone pasted = {});
    // Presses Backspace `count` times.
    void deleteBackwards(qint64 count);
    // Runs `sent` once the input handed in before has gone out, each paste of it asked for by its window (or
    // given up on at the restore's deadline): what the window gets after that comes after the input.
    void afterInput(std::function<void()> sent);
    // Deletes `typed`, the text just before the cursor, with as many Backspaces as the focused window needs
    // for it: one per character, or one per grapheme cluster where a Backspace erases a whole one.
    void takeBack(const QString& typed);

private:
    // Text typed, pasted, copied or deleted, in the order it was handed in.
    struct Input {
        enum class Kind { type, paste, copy, erase, notice };
        Kind kind;
        QString text;
        qint64 count = 0;
        // For a paste asked for through insert(), or a part of typed text that is pasted.
        InsertDone done = {};
        // Handed in through type(), typeAsPasted() or deleteBackwards(): typed text and its corrections.
        bool typing = false;
        // For a notice asked for through afterInput().
        std::function<void()> sent = {};
    };
    void post(Input input);
    // Sends the held input until a paste is to be served first.
    void sendHeldInput();
    // Types the text once the current input source is read afresh: a switch to an input method that
    // composes, which the system may not announce, is seen before any key goes through it.
    void typeOnceSourceRead(const QString& text, InsertDone pasted);
    void typeNow(const QString& text, InsertDone pasted, bool sourceComposes);
    // Pastes the text once the user's content is saved; the input after it is held until then and until its
    // window asks for the text.
    void pasteBeforeWhatFollows(const QString& text, InsertDone done, bool typing);
    // Tells `done` how a paste went; where typed text did not reach the window, the typing held after it is
    // dropped.
    void pasteDone(Outcome outcome, const QString& whyNot, const InsertDone& done, bool typing);
    // Pastes over saved content and holds what follows for the window's ask.
    Outcome pasteSaved(const QString& text, Clipboard::Snapshot snapshot);
    // Whether the input after the paste still waits for its window's ask; looks again later if it does.
    bool watchPaste(quint64 keysBefore, qint64 changeCount, Clock::TimePoint deadline);

    // The user's content itself is kept by the clipboard (Clipboard::keepForRestore), where another
    // feature's save finds it while the paste stands in for it.
    struct PendingRestore {
        qint64 expectedChangeCount;
        Clock::TimePoint deadline;
    };
    // Puts the text on the pasteboard, marked as the program's own, passing content; gives the change count.
    qint64 write(const QString& text);
    // Pastes over saved content.
    Outcome paste(const QString& text, Clipboard::Snapshot snapshot);
    void scheduleRestore(PendingRestore restore, Scheduler::Duration delay);
    void checkRestore(PendingRestore restore);
    std::optional<Clipboard::Snapshot> takeSnapshotOfUnrestoredPaste();

    Clipboard& clipboard_;
    KeySynthesizer& keys_;
    InputSources& inputs_;
    Scheduler& scheduler_;
    const AccessibilityTrust& accessibility_;
    std::map<Scheduler::CallId, PendingRestore> pendingRestores_;
    // Input asked for and not yet sent: it waits behind a paste saving the user's content or waiting for its
    // window to ask for the pasted text.
    std::deque<Input> held_;
    // Whether a paste waits for the user's content to be saved.
    bool saving_ = false;
    // Whether typed text waits for the current input source to be read.
    bool readingSource_ = false;
    // The look at a paste that the held input waits for.
    std::optional<Scheduler::CallId> pasteWatch_;
    CallbackGuard guard_;
};

} // namespace velto
