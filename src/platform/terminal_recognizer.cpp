/*
 * Decides whether an application is a terminal and which keys it takes. keys() tries four signs in
 * turn and stops at the first that holds: identifier, window class, desktop entry, then sessions
 * on pseudo-terminals under its process. recognize() runs it on the embedded application before
 * the outer one, and settles what a miss means.
 */
#include "platform/terminal_recognizer.h"

#include "platform/application_ids.h"
#include "platform/process_table.h"

namespace velto {

TerminalRecognizer::TerminalRecognizer(const ProcessTable& processes, DesktopApplicationIndex& applications)
    : processes_(processes)
    , applications_(applications) {
}

std::optional<Terminals::Keys> TerminalRecognizer::keys(const ApplicationTarget& application) const {
    // These two look-ups must stay ahead of the others: they yield the keys of that particular
    // terminal, while the later tests give the same general set for whatever passes.
    if (application.bundleId) {
        if (std::optional<Terminals::Keys> known = Terminals::keys(*application.bundleId))
            return known;
    }
    if (application.name) {
        if (std::optional<Terminals::Keys> known = Terminals::keysOfWindowClass(*application.name))
            return known;
    }
    if (hasTerminalEntry(application))
        return Terminals::xTraditionKeys();
    // A terminal emulator starts each shell in a session of its own, on the pseudo-terminal it reads.
    if (application.pid && !processes_.pseudoTerminalSessions(*application.pid).empty())
        return Terminals::xTraditionKeys();
    return std::nullopt;
}

TerminalVerdict TerminalRecognizer::recognize(const ApplicationTarget& application,
                                              const std::optional<ApplicationTarget>& embedded) const {
    for (const ApplicationTarget* target : {embedded ? &*embedded : nullptr, &application}) {
        if (!target)
            continue;
        if (std::optional<Terminals::Keys> known = keys(*target))
            return {TerminalVerdict::Kind::terminal, *known};
    }
    // A window without a process may hold a terminal all the same, as a tabbing wrapper does.
    if (!(embedded ? *embedded : application).pid)
        return {TerminalVerdict::Kind::unknown, Terminals::xTraditionKeys()};
    // Reached only when the embedded target, or the outer one if none is embedded, has a process
    // id. An embedded target without one gives unknown above, even if the outer pid is 4000.
    return {};
}

bool TerminalRecognizer::hasTerminalEntry(const ApplicationTarget& application) const {
    for (const std::optional<QString>& name : {application.bundleId, application.name}) {
        if (!name || name->isEmpty())
            continue;
        // One name can yield several ids; an id without an entry, or whose entry lacks the
        // category, just leads to the next.
        for (const QString& id : desktopFileIdsFor(*name)) {
            const DesktopApplication* entry = applications_.byId(id);
            if (entry && entry->entry.categories.contains(QStringLiteral("TerminalEmulator")))
                return true;
        }
    }
    return false;
}

} // namespace velto
