/*
 * Saves and puts back the pasteboard's content around a temporary use, and sends copy, paste and
 * close keys in the form the focused window takes. Change counts tie the two halves of a borrowed
 * paste together: keepForRestore() files the user's content under the count of the write standing
 * in for it, and save() or takeKeptForRestore() claims it by that count. Each command first asks
 * the terminal recognizer about the focus, then goes through commandChord() and preparedCommand()
 * before a key is posted.
 */
#include "velto/desktop/clipboard.h"

#include "base/executor.h"
#include "platform/focused_application.h"
#include "platform/key_synthesizer.h"
#include "platform/terminals.h"

#include <utility>

namespace velto {

const QString Clipboard::focusNotBackMessage =
    QStringLiteral("Copied: press Ctrl+V (the window you were in did not take the focus back)");
namespace {

// Why a save found no snapshot, as the status pill says it.
QString whyNotSaved(PasteboardContentRead::Failure failure) {
    switch (failure) {
    case PasteboardContentRead::Failure::noAnswer:
        return QStringLiteral("Clipboard left as it is: the application that owns it did not answer in time");
    case PasteboardContentRead::Failure::refused:
        return QStringLiteral("Clipboard left as it is: the application that owns it did not hand all of it over");
    case PasteboardContentRead::Failure::tooLarge:
        return QStringLiteral("Clipboard left as it is: it holds more than can be put back");
    case PasteboardContentRead::Failure::stillSending:
        return QStringLiteral("Clipboard left as it is: it is too large to save in time");
    // A changed pasteboard shares the text after the switch; save() asks for a reason only after a
    // failure, so none does not come here from there.
    case PasteboardContentRead::Failure::changed:
    case PasteboardContentRead::Failure::none:
        break;
    }
    return QStringLiteral("Clipboard left as it is: it changed while it was being saved");
}

// The chord for Command plus the key: Control plus the key, except in a window that may be a terminal, which
// passes Control chords to the program running in it (Control-C interrupts it, Control-W erases a word):
// there only the terminal's own copy, paste and close keys are sent, and none where the terminal has none. A
// window that nothing tells about gets a terminal's keys.
std::optional<KeyChord> commandChord(quint16 key, const std::optional<Terminals::Keys>& terminal) {
    if (!terminal)
        return KeyChord{key, KeyModifier::control};
    switch (key) {
    case VirtualKey::c:
        return terminal->copy;
    case VirtualKey::v:
        return terminal->paste;
    case VirtualKey::w:
        return terminal->close;
    // In a terminal any key but these three has no chord, so hasCommand() is false and
    // postCommand() sends nothing, while elsewhere the same key goes out with Control.
    default:
        return std::nullopt;
    }
}

} // namespace

// The count lives in the Clipboard that lent it and is reached through a pointer, so a borrow must
// end before that Clipboard does.
PasteboardBorrow::PasteboardBorrow(int& borrowers)
    : borrowers_(&borrowers) {
    ++borrowers;
}

// The source is left with a null pointer, so its destructor takes nothing off: a count of 1 stays
// 1 across the move.
PasteboardBorrow::PasteboardBorrow(PasteboardBorrow&& other) noexcept
    : borrowers_(std::exchange(other.borrowers_, nullptr)) {
}

PasteboardBorrow& PasteboardBorrow::operator=(PasteboardBorrow&& other) noexcept {
    // The borrow held so far is given back before the other is taken over; the self check keeps an
    // assignment to itself from ending a borrow still in use.
    if (this != &other) {
        release();
        borrowers_ = std::exchange(other.borrowers_, nullptr);
    }
    return *this;
}

PasteboardBorrow::~PasteboardBorrow() {
    release();
}

void PasteboardBorrow::release() {
    if (borrowers_ && *borrowers_ > 0)
        --*borrowers_;
    // Clearing the pointer makes a second release do nothing, so one borrow lowers the count at
    // most once.
    borrowers_ = nullptr;
}

// The recognizer is built from applications_, which therefore has to be declared before terminals_
// in the class.
Clipboard::Clipboard(Pasteboard& pasteboard, KeySynthesizer& keys, const FocusedApplication& focus,
                     const ProcessTable& processes, Executor& executor)
    : pasteboard_(pasteboard)
    , keys_(keys)
    , focus_(focus)
    , executor_(executor)
    , applications_(executor)
    , terminals_(processes, applications_) {
}

void Clipboard::save(std::function<void(SavedContent)> done) {
    // The program's own content is at hand without asking anybody.
    if (pasteboard_.ownsContent()) {
        // Kept content is found only while the write it was filed under is still the latest;
        // otherwise the program's own items are what gets saved.
        std::optional<Snapshot> kept = takeKeptForRestore(pasteboard_.changeCount());
        done({kept ? std::move(*kept) : pasteboard_.items(), {}});
        return;
    }
    // The reader ends on the thread that read with it.
    std::shared_ptr<PasteboardReader> reader = pasteboard_.reader();
    // Two stages: the executor's thread reads through the reader alone, touching no member of the
    // clipboard, and the returned continuation then reports to the caller on the main thread.
    executor_.submit([reader = std::move(reader), done = std::move(done),
                      alive = guard_.ticket()]() mutable -> Executor::Continuation {
        PasteboardContentRead read = reader->wholeContent(saveLimitBytes, saveDeadline);
        reader.reset();
        return [read = std::move(read), done = std::move(done), alive]() mutable {
            // Once the clipboard is gone, `done` is not called at all, so a caller must not count
            // on it for its own cleanup.
            if (!alive.valid())
                return;
            if (read.failure != PasteboardContentRead::Failure::none) {
                done({std::nullopt, whyNotSaved(read.failure)});
                return;
            }
            done({std::move(read.items), {}});
        };
    });
}

void Clipboard::keepForRestore(qint64 changeCount, Snapshot snapshot) {
    keptForRestore_.insert_or_assign(changeCount, std::move(snapshot));
}

std::optional<Clipboard::Snapshot> Clipboard::takeKeptForRestore(qint64 changeCount) {
    // Extracting takes the entry out and hands its content over without a copy. Whoever asks first
    // gets it and a second call with the same count finds nothing, so a save and a pending restore
    // cannot both hold the user's content.
    auto node = keptForRestore_.extract(changeCount);
    if (node.empty())
        return std::nullopt;
    return std::move(node.mapped());
}

void Clipboard::restore(const Snapshot& snapshot) {
    pasteboard_.write(snapshot);
    // Must follow the write, since it records the change count that the write has just produced.
    noteOwnWrite();
}

TerminalVerdict Clipboard::focusVerdict() const {
    const std::optional<ApplicationTarget> target = focus_.application();
    if (!target)
        return {};
    return terminals_.recognize(*target, focus_.embeddedApplication());
}

// Wider than focusIsTerminal(): a verdict that is neither terminal nor other also yields keys
// here, so an undecided window is not sent plain Control chords, yet focusIsTerminal() is false
// for it.
std::optional<Terminals::Keys> Clipboard::focusedTerminal() const {
    TerminalVerdict verdict = focusVerdict();
    if (verdict.kind == TerminalVerdict::Kind::other)
        return std::nullopt;
    return std::move(verdict.keys);
}

bool Clipboard::focusIsTerminal() const {
    return focusVerdict().kind == TerminalVerdict::Kind::terminal;
}

bool Clipboard::isTerminal(const QString& applicationId) const {
    // Only the focused application has a process and a window to examine; for any other the
    // recognizer gets the id alone.
    if (const std::optional<ApplicationTarget> focused = focus_.application();
        focused && focused->bundleId == applicationId)
        return focusIsTerminal();
    return terminals_.keys({std::nullopt, applicationId, std::nullopt}).has_value();
}

QString Clipboard::pasteByHand(bool trusted) {
    const std::optional<Terminals::Keys> terminal = focusedTerminal();
    QString message = QStringLiteral("Copied: press Ctrl+V");
    if (terminal && terminal->paste) {
        message = QStringLiteral("Copied: press ") + Terminals::chordText(*terminal->paste);
        if (terminal->pastesPrimarySelection) {
            // The message names the terminal's paste key, and that key reads the primary
            // selection, so the text has to be there before the user presses it.
            if (const std::optional<QString> text = pasteboard_.string())
                pasteboard_.writePrimarySelection(*text);
        }
    } else if (terminal) {
        message = QStringLiteral("Copied: paste it with the terminal's own paste key");
    }
    // XTest there means the access is granted: then the chord was not posted for another reason.
    return trusted ? message : message + QStringLiteral(" (Accessibility not granted)");
}

bool Clipboard::hasCommand(quint16 key) const {
    return commandChord(key, focusedTerminal()).has_value();
}

std::optional<KeyChord> Clipboard::preparedCommand(quint16 key) {
    const std::optional<Terminals::Keys> terminal = focusedTerminal();
    const std::optional<KeyChord> chord = commandChord(key, terminal);
    if (!chord)
        return std::nullopt;
    // Filled before the chord is handed out, because the terminal reads the selection when the key
    // arrives. Without text, or when the selection cannot be taken, there is no chord, as the key
    // would paste something else.
    if (key == VirtualKey::v && terminal && terminal->pastesPrimarySelection) {
        const std::optional<QString> text = pasteboard_.string();
        // Another program that took the selection at the same moment would have its text pasted.
        if (!text || !pasteboard_.writePrimarySelection(*text))
            return std::nullopt;
    }
    return chord;
}

bool Clipboard::postCommand(quint16 key) {
    const std::optional<KeyChord> chord = preparedCommand(key);
    return chord && keys_.postChord(*chord);
}

void Clipboard::postCommandAfterRelease(quint16 key, std::optional<quint16> heldKey,
                                        std::chrono::milliseconds releaseWait,
                                        std::function<void(bool posted)> posted) {
    // The chord is chosen for the window focused now, and the primary selection is filled now,
    // before the wait for the keys to come up.
    const std::optional<KeyChord> chord = preparedCommand(key);
    if (!chord) {
        posted(false);
        return;
    }
    keys_.postChordAfterRelease(*chord, heldKey, releaseWait, std::move(posted));
}

bool Clipboard::focusErasesClusters() const {
    return !focusIsTerminal() && focus_.focusedWindowErasesClusters();
}

std::optional<QString> Clipboard::focusedTerminalSelection() const {
    // The window must own the selection, or text selected in another application would be returned
    // as the terminal's. An undecided window passes the first test too.
    if (!focusedTerminal() || !focus_.focusedWindowOwnsPrimarySelection())
        return std::nullopt;
    return pasteboard_.primarySelectionText();
}

} // namespace velto
