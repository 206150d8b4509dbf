#include "velto/cli/list_command.h"

#include "base/console.h"
#include "platform/linux/linux_platform.h"
#include "velto/desktop/input_manager.h"

namespace velto {

QStringList inputSourceListing(const InputManager& inputs) {
    QStringList lines{QStringLiteral("Available Input Sources on this Mac:")};
    for (const ListedInputSource& source : inputs.listAllSources())
        lines << QStringLiteral("  \u2022 ") + source.id + QStringLiteral(" -> ") + source.name;
    return lines;
}

ExitStatus listCommand(const PreparedArguments&) {
    const std::unique_ptr<InputSources> sources = createLinuxInputSources();
    const InputManager inputs(*sources);
    for (const QString& line : inputSourceListing(inputs))
        printLine(line);
    return ExitStatus::success;
}

} // namespace velto
