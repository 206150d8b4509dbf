/*
 * Lists the input sources of the desktop as lines of text and prints them. Building the lines is
 * separate from printing them, so the command can judge by their number whether any source was
 * found.
 */
#include "velto/cli/list_command.h"

#include "base/console.h"
#include "velto/cli/desktop.h"
#include "velto/desktop/input_manager.h"

namespace velto {

// The result has at least two lines, the heading and the serving system; listCommand relies on
// that count, so another fixed line would have to change its check too.
QStringList inputSourceListing(const InputManager& inputs, const std::optional<QLocale>& language) {
    QStringList lines{QStringLiteral("Available Input Sources on this computer:")};
    for (const ListedInputSource& source : inputs.listAllSources(language))
        lines << QStringLiteral("  \u2022 ") + source.id + QStringLiteral(" -> ") + source.name;
    lines << QStringLiteral("Served by ") + inputs.serviceName();
    return lines;
}

ExitStatus listCommand(const PreparedArguments&) {
    // Declared before the input manager, which works on this object's input sources and so must
    // not outlive it.
    const CommandDesktop desktop;
    const InputManager inputs(desktop.inputSources());
    // The language of the user's messages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG); none in the C locale.
    const QLocale language(QLocale::system().uiLanguages().value(0));
    // An empty language list gives an empty name, which makes the C locale, so that case also ends
    // with no language.
    const QStringList listing =
        inputSourceListing(inputs, language.language() == QLocale::C ? std::nullopt : std::optional(language));
    for (const QString& line : listing)
        printLine(line);
    // The heading and the serving system's line alone.
    if (desktop.hasDisplay() && listing.size() == 2) {
        // Goes to standard error after the listing, which is still printed in full.
        printErrorLine(
            QStringLiteral("%1 listed no input sources (it did not answer; it may still be starting).")
                .arg(inputs.serviceName()));
        return ExitStatus::failure;
    }
    // Without a display an empty listing also ends here, since CommandDesktop has already reported
    // the reason.
    return ExitStatus::success;
}

} // namespace velto
