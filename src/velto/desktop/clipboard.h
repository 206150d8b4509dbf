#pragma once

#include "base/callback_guard.h"
#include "platform/pasteboard.h"
#include "platform/terminal_recognizer.h"
#include "platform/terminals.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velto {

class Executor;
class FocusedApplication;
class KeySynthesizer;
class ProcessTable;

// Holds the general pasteboard for a temporary use while alive: clipboard history does not look at the
// pasteboard while any borrow is held. Move-only.
class [[nodiscard]] PasteboardBorrow final {
public:
    PasteboardBorrow(PasteboardBorrow&& other) noexcept;
    PasteboardBorrow& operator=(PasteboardBorrow&& other) noexcept;
    PasteboardBorrow(const PasteboardBorrow&) = delete;
    PasteboardBorrow& operator=(const PasteboardBorrow&) = delete;
    ~PasteboardBorrow();

private:
    friend class Clipboard;
    explicit PasteboardBorrow(int& borrowers);
    void release();

    int* borrowers_;
};

// Pasteboard coordination: the program's own writes to the general pasteboard are recognisable, so that they
// never enter the clipboard history, and the user's content comes back after a temporary use. Also sends
// the copy, paste and close chords to the focused application. One instance, created at start-up and
// shared by every pasteboard writer; main thread only.
class Clipboard final {
public:
    using Snapshot = std::vector<PasteboardItem>;

    // The marker type of content that is on the pasteboard only to be pasted.
    static inline const QString& transientType = PasteboardType::transient;
    // The same when the paste was possible but the window it was meant for did not take the focus back in
    // time (it closed, most likely): posted anywhere else, the paste would land in the wrong window.
    static const QString focusNotBackMessage;

    // The user's content saved whole before a temporary use, or why it could not be: then the pasteboard is
    // left as it is.
    struct SavedContent {
        std::optional<Snapshot> snapshot;
        // What the status pill says when there is no snapshot.
        QString whyNot;
    };
    // How long saving the content may take in all, whatever its owner does, and how much it may hold.
    static constexpr std::chrono::milliseconds saveDeadline{2000};
    static constexpr qsizetype saveLimitBytes = 64 * 1024 * 1024;

    // `processes` tells a terminal that the table does not name by the pseudo-terminal it runs; saving reads
    // another application's content on `executor`.
    Clipboard(Pasteboard& pasteboard, KeySynthesizer& keys, const FocusedApplication& focus,
              const ProcessTable& processes, Executor& executor);
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    Pasteboard& pasteboard() { return pasteboard_; }

    // The number of operations that hold the pasteboard for a temporary use; never below 0.
    int borrowers() const { return borrowers_; }
    PasteboardBorrow borrow() { return PasteboardBorrow(borrowers_); }

    // The pasteboard's change count right after the program's own latest write; -1 before the first.
    qint64 ownChangeCount() const { return ownChangeCount_; }
    // Every writer calls this right after each write of its own.
    void noteOwnWrite() { ownChangeCount_ = pasteboard_.changeCount(); }

    // Saves the content whole, away from the main thread when another application owns it: `done` runs on
    // the main thread with every type of every item, or without a snapshot when the owner did not answer
    // within saveDeadline, refused a type, the content is larger than saveLimitBytes or it changed
    // meanwhile. It may run before this returns. Where the pasteboard holds a paste of the program's own that
    // stands in for the user's content (keepForRestore), the save takes that content over instead.
    void save(std::function<void(SavedContent)> done);
    // Keeps the user's content that the program's own write with this change count stands in for until it is
    // put back: a save meanwhile gets it rather than the write, which would otherwise end up restored in its
    // place and the user's content lost.
    void keepForRestore(qint64 changeCount, Snapshot snapshot);
    // The content kept for the write with this change count, now no longer kept; nothing when a save took it
    // over or none was kept.
    std::optional<Snapshot> takeKeptForRestore(qint64 changeCount);
    // Puts a snapshot back in one write (an empty one leaves the pasteboard empty) and notes it as an own
    // write.
    void restore(const Snapshot& snapshot);

    // Whether the focused application has a form of Command plus the key: a terminal has only those it is
    // known to take, and one whose keys are not known has none.
    bool hasCommand(quint16 key) const;
    // Sends the application's form of Command plus the key to the focused application; false when the chord
    // cannot be posted or the application, a terminal, has no such chord (then nothing is posted). A
    // terminal that pastes the primary selection gets the pasteboard's text there as well.
    bool postCommand(quint16 key);
    // The same for a command that an action chosen by a key posts: it goes out once the chord's key and the
    // key that chose the action (`heldKey`, where one did) are up, waiting as long as `releaseWait`
    // (KeySynthesizer::postChordAfterRelease). `posted` runs once, possibly before this returns.
    void postCommandAfterRelease(quint16 key, std::optional<quint16> heldKey, std::chrono::milliseconds releaseWait,
                                 std::function<void(bool posted)> posted);

    // The text selected in the focused terminal, read from the desktop's selection of the moment while the
    // terminal's window holds it; nothing for any other application or when the terminal holds none.
    std::optional<QString> focusedTerminalSelection() const;
    // Whether the focused application is a terminal (TerminalRecognizer), for every feature that asks.
    // Until the desktop entries are read, an application that only its entry's category makes a terminal
    // counts as none; applications().onRead() tells when a verdict may have changed.
    bool focusIsTerminal() const;
    // The same for the application `applicationId`: the focused one as above while it has the focus, any
    // other by the table of known terminals.
    bool isTerminal(const QString& applicationId) const;
    // What the status pill says when content is on the pasteboard but its paste chord was not posted
    // (`trusted`: with the access to post input): the keys that paste it by hand in the focused application,
    // which a terminal that pastes the primary selection finds there too. Every feature that pastes says it
    // in these words.
    QString pasteByHand(bool trusted);
    // Whether one Backspace in the focused window takes back a whole grapheme cluster rather than one
    // character: in the text fields of some toolkits, never in a terminal, where the program running in it
    // gets the key.
    bool focusErasesClusters() const;
    // Whether the focused window may handle a key ahead of keys that reached it before
    // (FocusedApplication::focusedWindowReordersKeys).
    bool focusReordersKeys() const { return focus_.focusedWindowReordersKeys(); }
    // The installed applications, which terminal recognition reads and the features share.
    DesktopApplicationIndex& applications() { return applications_; }

private:
    // The chord for Command plus the key in the focused application, with the primary selection filled for a
    // terminal that pastes from there; nothing when it has no such chord or nothing to paste.
    std::optional<KeyChord> preparedCommand(quint16 key);
    TerminalVerdict focusVerdict() const;
    // The keys of the focused application when it is or may be a terminal: where nothing tells, only the
    // keys a terminal takes are sent.
    std::optional<Terminals::Keys> focusedTerminal() const;

    Pasteboard& pasteboard_;
    KeySynthesizer& keys_;
    const FocusedApplication& focus_;
    Executor& executor_;
    DesktopApplicationIndex applications_;
    TerminalRecognizer terminals_;
    int borrowers_ = 0;
    qint64 ownChangeCount_ = -1;
    // The user's content by the change count of the own write standing in for it.
    std::map<qint64, Snapshot> keptForRestore_;
    // Saves still reading report nothing once the clipboard is gone.
    CallbackGuard guard_;
};

} // namespace velto
