/*
 * Builds the list of input sources as text and writes it to standard output as UTF-8.
 */
#include "velto/app/list_command.h"

#include "velto/desktop/input_manager.h"

#include <cstdio>

namespace velto {

QString inputSourceListing(const InputManager& inputs) {
    QString text = QStringLiteral("Available Input Sources on this Mac:\n");
    for (const ListedInputSource& source : inputs.listAllSources())
        text += QStringLiteral("  \u2022 ") + source.id + QStringLiteral(" -> ") + source.name +
                QLatin1Char('\n');
    return text;
}

void runListCommand(const InputManager& inputs) {
    const QByteArray bytes = inputSourceListing(inputs).toUtf8();
    // The count is in bytes, not characters: the bullet alone takes three in UTF-8.
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace velto
