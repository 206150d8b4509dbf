#include "platform/terminals.h"

#include "base/text_compare.h"
#include "platform/application_ids.h"

namespace velto {

namespace Terminals {
namespace {

constexpr KeyModifiers controlShift = KeyModifier::control | KeyModifier::shift;
const KeyChord controlShiftC{VirtualKey::c, controlShift};
const KeyChord controlShiftV{VirtualKey::v, controlShift};
const KeyChord controlShiftW{VirtualKey::w, controlShift};
const KeyChord shiftInsert{VirtualKey::help, KeyModifier::shift};

struct KnownTerminal {
    const char* id;
    bool linuxOnly;
    Keys keys;
};

// Each terminal's own default bindings. Terminal and iTerm2 run only on the Mac, so no key of theirs is
// known here. xterm copies by selecting and pastes the primary selection with Shift-Insert; Control-Shift-C
// and -V reach its program as Control-C and Control-V. Alacritty and foot have no close key; terminology's
// is not known.
const KnownTerminal knownTerminals[] = {
    {"com.mitchellh.ghostty", false, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"com.apple.Terminal", false, {}},
    {"com.googlecode.iterm2", false, {}},
    {"com.github.wez.wezterm", false, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"net.kovidgoyal.kitty", false, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"org.alacritty", false, {controlShiftC, controlShiftV, false, std::nullopt}},
    {"dev.warp.Warp-Stable", false, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"org.gnome.Terminal", true, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"org.kde.konsole", true, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"xterm", true, {std::nullopt, shiftInsert, true, std::nullopt}},
    {"foot", true, {controlShiftC, controlShiftV, false, std::nullopt}},
    {"com.gexperts.Tilix", true, {controlShiftC, controlShiftV, false, controlShiftW}},
    {"terminator", true, {controlShiftC, controlShiftV, false, controlShiftW}},
    // terminology takes the primary selection back soon after another program took it (a paste of it with
    // Shift-Insert would paste terminology's own), so text goes in through the clipboard.
    {"terminology", true, {controlShiftC, controlShiftV, false, std::nullopt}},
};

std::vector<QString> idsWhere(bool linuxOnly) {
    std::vector<QString> ids;
    for (const KnownTerminal& terminal : knownTerminals) {
        if (terminal.linuxOnly == linuxOnly)
            ids.push_back(QString::fromLatin1(terminal.id));
    }
    return ids;
}

} // namespace

const std::vector<QString>& bundleIds() {
    static const std::vector<QString> ids = idsWhere(false);
    return ids;
}

const std::vector<QString>& linuxDesktopIds() {
    static const std::vector<QString> ids = idsWhere(true);
    return ids;
}

bool contains(const QString& id) {
    return containsText(bundleIds(), id) || containsText(linuxDesktopIds(), id);
}

std::optional<Keys> keys(const QString& id) {
    for (const KnownTerminal& terminal : knownTerminals) {
        if (sameText(id, QString::fromLatin1(terminal.id)))
            return terminal.keys;
    }
    return std::nullopt;
}

const Keys& xTraditionKeys() {
    static const Keys keys{std::nullopt, shiftInsert, true, std::nullopt};
    return keys;
}

QString chordText(const KeyChord& chord) {
    QString text;
    if (chord.modifiers.testFlag(KeyModifier::control))
        text += QStringLiteral("Ctrl+");
    if (chord.modifiers.testFlag(KeyModifier::shift))
        text += QStringLiteral("Shift+");
    switch (chord.key) {
    case VirtualKey::c:
        return text + QLatin1Char('C');
    case VirtualKey::v:
        return text + QLatin1Char('V');
    case VirtualKey::w:
        return text + QLatin1Char('W');
    case VirtualKey::help:
        return text + QStringLiteral("Insert");
    default:
        // No other key is one of a terminal's commands.
        return text + QString::number(chord.key);
    }
}

std::optional<Keys> keysOfWindowClass(const QString& windowClass) {
    const std::optional<QString> id = applicationIdFor({QString(), windowClass, windowClass});
    if (!id)
        return std::nullopt;
    for (const KnownTerminal& terminal : knownTerminals) {
        if (id->compare(QLatin1String(terminal.id), Qt::CaseInsensitive) == 0)
            return terminal.keys;
    }
    return std::nullopt;
}

} // namespace Terminals

} // namespace velto
