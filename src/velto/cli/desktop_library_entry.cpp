#include "velto/cli/command_line.h"
#include "velto/cli/desktop_library.h"

// The only symbol the desktop library exports.
extern "C" __attribute__((visibility("default"))) int veltoRunDesktopCommand(int argc, char** argv) {
    return static_cast<int>(velto::runCommandLine(velto::processArguments(argc, argv)));
}
