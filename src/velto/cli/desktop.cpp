/*
 * Opens the desktop readers for foreground commands and lets the configuration loader ask them for
 * a first input source.
 */
#include "velto/cli/desktop.h"

#include "base/console.h"
#include "velto/desktop/input_manager.h"

namespace velto {

CommandDesktop::CommandDesktop()
    : readers_(createLinuxDesktopReaders()) {
    if (!readers_.hasDisplay)
        printErrorLine(QStringLiteral("No X display (DISPLAY is not set or refuses the connection): no "
                                      "application and no input source can be seen."));
}

Config loadConfigSeeingInputSources() {
    // The desktop is opened inside the callback, so a load that never calls it makes no display
    // connection and prints no display warning.
    return Config::load([] {
        const CommandDesktop desktop;
        return InputManager(desktop.inputSources()).firstSelectableSourceId();
    });
}

} // namespace velto
