/*
 * Lookups over the configuration's maps that go from the most specific rule to a fallback,
 * changing nothing.
 */
#include "velto/config/config.h"

#include "platform/terminals.h"

namespace velto {

QString Config::target(const QString& bundleId, const std::optional<QString>& command) const {
    if (command) {
        // A program missing from the application's table falls through to the application rule
        // below.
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
    // Only the key's presence counts: an application with an empty program table still gets the
    // box.
    if (Terminals::contains(bundleId) || findText(commandRules, bundleId) != nullptr)
        return TextMode::box;
    return TextMode::replace;
}

} // namespace velto
