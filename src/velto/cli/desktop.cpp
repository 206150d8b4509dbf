#include "velto/cli/desktop.h"

#include "base/console.h"

namespace velto {

DesktopReaders openDesktop() {
    DesktopReaders desktop = createLinuxDesktopReaders();
    if (!desktop.hasDisplay)
        printErrorLine(QStringLiteral("No X display (DISPLAY is not set or refuses the connection): no "
                                      "application and no input source can be seen."));
    return desktop;
}

} // namespace velto
