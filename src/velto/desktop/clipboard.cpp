#include "velto/desktop/clipboard.h"

#include "platform/focused_application.h"
#include "platform/key_synthesizer.h"
#include "platform/terminals.h"

#include <utility>

namespace velto {

const QString Clipboard::pasteByHandMessage =
    QStringLiteral("Copied: press Ctrl+V (Accessibility not granted)");
namespace {

// Command chords become Control chords, except where a terminal would read them as terminal input: there a
// plain Control-C interrupts the running program and Control-W erases a word, so copy, paste and close take
// Shift as well, as terminals expect.
struct CommandChordRule {
    quint16 key;
    bool inTerminal;
    KeyModifiers modifiers;
};

constexpr CommandChordRule commandChordRules[] = {
    {VirtualKey::c, true, KeyModifier::control | KeyModifier::shift},
    {VirtualKey::v, true, KeyModifier::control | KeyModifier::shift},
    {VirtualKey::w, true, KeyModifier::control | KeyModifier::shift},
};

KeyChord commandChord(quint16 key, bool inTerminal) {
    for (const CommandChordRule& rule : commandChordRules) {
        if (rule.key == key && rule.inTerminal == inTerminal)
            return {key, rule.modifiers};
    }
    return {key, KeyModifier::control};
}

} // namespace

PasteboardBorrow::PasteboardBorrow(int& borrowers)
    : borrowers_(&borrowers) {
    ++borrowers;
}

PasteboardBorrow::PasteboardBorrow(PasteboardBorrow&& other) noexcept
    : borrowers_(std::exchange(other.borrowers_, nullptr)) {
}

PasteboardBorrow& PasteboardBorrow::operator=(PasteboardBorrow&& other) noexcept {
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
    borrowers_ = nullptr;
}

Clipboard::Clipboard(Pasteboard& pasteboard, KeySynthesizer& keys, const FocusedApplication& focus)
    : pasteboard_(pasteboard)
    , keys_(keys)
    , focus_(focus) {
}

void Clipboard::restore(const Snapshot& snapshot) {
    pasteboard_.write(snapshot);
    noteOwnWrite();
}

bool Clipboard::postCommand(quint16 key) {
    const std::optional<ApplicationTarget> target = focus_.application();
    const bool inTerminal = target && target->bundleId && Terminals::contains(*target->bundleId);
    return keys_.postChord(commandChord(key, inTerminal));
}

} // namespace velto
