/*
 * Changes the environment only when no bus address is set, an empty one counting as set, and the
 * runtime folder holds no bus entry.
 */
#include "base/session_bus_address.h"

#include <QFileInfo>
#include <QString>

namespace velto {

void useOnlyARunningSessionBus() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeFolder.isEmpty() && QFileInfo(runtimeFolder + QStringLiteral("/bus")).exists())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

} // namespace velto
