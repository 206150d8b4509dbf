#include "velto/config/config.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace velto {
namespace {

bool containsText(const std::vector<QString>& list, const QString& text) {
    return std::any_of(list.begin(), list.end(), [&](const QString& entry) { return sameText(entry, text); });
}

qsizetype graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace

namespace Terminals {

const std::vector<QString>& bundleIds() {
    static const std::vector<QString> ids{
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"), QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("net.kovidgoyal.kitty"),  QStringLiteral("org.alacritty"),
        QStringLiteral("dev.warp.Warp-Stable"),
    };
    return ids;
}

const std::vector<QString>& linuxDesktopIds() {
    // GNOME Terminal, Konsole, xterm, foot, Tilix and Terminator.
    static const std::vector<QString> ids{
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("xterm"),
        QStringLiteral("foot"),
        QStringLiteral("com.gexperts.Tilix"),
        QStringLiteral("terminator"),
    };
    return ids;
}

bool contains(const QString& id) {
    return containsText(bundleIds(), id) || containsText(linuxDesktopIds(), id);
}

} // namespace Terminals

JsonError decodeJson(const Json& value, Shortcut& out, const QString& path) {
    JsonObjectReader reader(value, path);
    reader.require("keyCode", out.keyCode);
    reader.require("modifiers", out.modifiers);
    reader.require("label", out.label);
    return reader.error();
}

Json encodeJson(const Shortcut& shortcut) {
    return encodeFields(shortcut);
}

std::vector<Multiplexer> Integrations::multiplexers() const {
    std::vector<Multiplexer> usable;
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        const MultiplexerIntegration& integration = kind == MultiplexerKind::zellij ? zellij : tmux;
        if (!integration.enabled)
            continue;
        if (std::optional<QString> binary = locateBinary(kind, integration.binary))
            usable.push_back({kind, *binary});
    }
    return usable;
}

bool Integrations::detectsPrograms() const {
    return ghostty.enabled || zellij.enabled || tmux.enabled;
}

std::map<ModifierKey, EventFlags> KeyConfig::remapped() const {
    std::map<ModifierKey, EventFlags> result;
    if (!enabled)
        return result;
    auto flagsOf = [](Remap remap) -> EventFlags {
        switch (remap) {
        case Remap::none:
            return 0;
        case Remap::hyper:
            return EventFlag::modifiers;
        case Remap::meh:
            return EventFlag::shift | EventFlag::control | EventFlag::option;
        }
        return 0;
    };
    if (rightCommand != Remap::none)
        result[ModifierKey::rightCommand] = flagsOf(rightCommand);
    if (rightOption != Remap::none)
        result[ModifierKey::rightOption] = flagsOf(rightOption);
    return result;
}

const QString VoiceConfig::rejectedInKeyterms = QStringLiteral("<>{}[]\\");

std::vector<QString> VoiceConfig::effectiveKeyterms() const {
    constexpr std::size_t maxTerms = 100;
    constexpr qsizetype maxCharacters = 50;
    constexpr qsizetype maxWords = 5;
    std::vector<QString> result;
    QSet<QString> seen;
    for (const QString& entry : keyterms) {
        if (result.size() >= maxTerms)
            break;
        const QString term = entry.trimmed();
        if (term.isEmpty() || graphemeCount(term) > maxCharacters)
            continue;
        if (std::any_of(term.begin(), term.end(), [](QChar c) { return rejectedInKeyterms.contains(c); }))
            continue;
        if (term.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts).size() > maxWords)
            continue;
        // Lower-cased and in one normal form, so that a repeat in another case or composition is a repeat.
        const QString folded = term.toLower().normalized(QString::NormalizationForm_C);
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        result.push_back(term);
    }
    return result;
}

bool SlashSwitchConfig::matches(const QString& bundleId, const std::optional<QString>& command) const {
    if (!enabled)
        return false;
    const bool targetApp = containsText(apps, bundleId) || (allTerminals && Terminals::contains(bundleId));
    if (!targetApp)
        return false;
    if (agentCommands.empty())
        return true;
    return command && !command->isEmpty() && containsText(agentCommands, *command);
}

bool triggersClash(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   ModifierKey otherKey, TapKind otherGesture, const std::optional<Shortcut>& otherShortcut) {
    if (shortcut && otherShortcut)
        return shortcut->keyCode == otherShortcut->keyCode && shortcut->modifiers == otherShortcut->modifiers;
    if (shortcut || otherShortcut)
        return false;
    return key == otherKey &&
           (gesture == otherGesture || gesture == TapKind::tap || otherGesture == TapKind::tap);
}

bool triggerStarts(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   const KeyGesture& performed) {
    if (shortcut || performed.key != key)
        return false;
    return gesture == TapKind::tap || performed.kind == TapKind::doubleTap;
}

QString Config::target(const QString& bundleId, const std::optional<QString>& command) const {
    if (command) {
        if (const auto* programs = findText(commandRules, bundleId))
            if (const QString* source = findText(*programs, *command))
                return *source;
    }
    if (const QString* source = findText(rules, bundleId))
        return *source;
    return defaultInputSource;
}

TextMode Config::textMode(const QString& bundleId) const {
    if (const TextMode* mode = findText(textModes, bundleId))
        return *mode;
    if (Terminals::contains(bundleId) || findText(commandRules, bundleId) != nullptr)
        return TextMode::box;
    return TextMode::replace;
}

} // namespace velto
