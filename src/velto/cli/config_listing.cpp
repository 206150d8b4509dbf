/*
 * Prints the configuration as text, with the way of loading it supplied by the caller. The lean
 * path loads it directly, while the desktop library passes a loader that can look at the input
 * sources. Both share the same printing code, so their output has the same form.
 */
#include "velto/cli/config_listing.h"

#include "base/console.h"
#include "base/text_compare.h"
#include "velto/config/config_file.h"

#include <QFileInfo>

#include <algorithm>

namespace velto {
namespace {

// The keys of `map` in listing order.
template <typename V> std::vector<QString> sortedKeys(const std::map<QString, V>& map) {
    std::vector<QString> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    // The map already iterates in QString's own order; the listing follows TextLess instead, so
    // the keys are sorted again.
    std::sort(keys.begin(), keys.end(), TextLess());
    return keys;
}

void printMapping(const std::map<QString, QString>& map) {
    // Both values go into one arg() call, which replaces the markers in a single pass; in chained
    // calls a key containing "%2" would have been filled in with the value.
    for (const QString& key : sortedKeys(map))
        printLine(QStringLiteral("  %1 -> %2").arg(key, map.at(key)));
}

} // namespace

ExitStatus printConfigListing(const std::function<Config()>& load) {
    // Printed before loading, so the path stands above anything that load() itself reports.
    printLine(QStringLiteral("Configuration file: ") + configFilePath());
    printLine(QString());
    const Config config = load();
    printLine(QStringLiteral("Default Input Source: ") + config.defaultInputSource);
    printLine(QStringLiteral("Rules:"));
    printMapping(config.rules);
    // The rules are listed even when no integration can apply them; this note in each heading
    // tells the user so.
    const QString inactive = config.integrations.detectsPrograms()
                                 ? QString()
                                 : QStringLiteral(" (inactive: no integration enabled)");
    for (const QString& bundleId : sortedKeys(config.commandRules)) {
        const std::map<QString, QString>& programs = config.commandRules.at(bundleId);
        // An application whose rule map is empty would otherwise leave a heading with nothing
        // under it.
        if (programs.empty())
            continue;
        printLine(QStringLiteral("Program rules in ") + bundleId + inactive + QLatin1Char(':'));
        printMapping(programs);
    }
    return ExitStatus::success;
}

std::optional<ExitStatus> listConfigWithoutDesktop(const PreparedArguments&) {
    // Declines only when the file is missing and DISPLAY is non-empty. An unset DISPLAY counts as
    // empty, so a missing file is then handled here.
    if (!QFileInfo::exists(configFilePath()) && !qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    return printConfigListing([] { return Config::load(); });
}

} // namespace velto
