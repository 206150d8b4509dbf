#include "velto/cli/desktop_library.h"
#include "velto/cli/lean_commands.h"

int main(int argc, char** argv) {
    if (const auto status = velto::runLeanCommand(velto::prepareArguments(velto::processArguments(argc, argv))))
        return static_cast<int>(*status);
    return static_cast<int>(velto::runDesktopCommand(argc, argv));
}
