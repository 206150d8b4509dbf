/*
 * Receives a command across the library boundary as plain C types and turns them back into Qt
 * values for the dispatcher.
 */
#include "velto/cli/desktop_commands.h"
#include "velto/cli/desktop_library.h"

// The only symbol the desktop library exports.
extern "C" __attribute__((visibility("default"))) int veltoRunDesktopCommand(const char* command, int argc,
                                                                             char** argv) {
    // The command comes separately because the word prepared from argv may still be an alias.
    return static_cast<int>(velto::runDesktopCommandLine(
        QString::fromLatin1(command), velto::prepareArguments(velto::processArguments(argc, argv))));
}
