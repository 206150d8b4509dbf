/*
 * Finds this user's ghostty process by name and answers the automation question solely from
 * whether one was found.
 */
#include "platform/linux/proc/ghostty_scripting_linux.h"

namespace velto {

std::optional<ProcessId> LinuxGhosttyScripting::pid() const {
    return processes_.findOwnProcess(QStringLiteral("ghostty"));
}

GhosttyScripting::Automation LinuxGhosttyScripting::automation(bool) const {
    return pid() ? Automation::denied : Automation::notRunning;
}

} // namespace velto
