#pragma once

namespace velto {

// Qt and the web engine ask for the session bus as they start; without one, the D-Bus library would start a
// bus of its own (dbus-launch --autolaunch), which then outlives the program. Call before the application
// object exists: the program then uses a session bus that runs, the one named in its environment or the
// user's bus in the runtime folder, and never starts one.
void useOnlyARunningSessionBus();

} // namespace velto
