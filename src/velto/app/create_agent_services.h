#pragma once

#include "platform/agent_services.h"

namespace velto {

// The agent's real services around `platform` and `signalCenter`, which the start-up makes before (the
// signal centre already serves the single-instance hand-over): the /proc process table with Ghostty's
// queries, the Qt scheduler and main queue, the thread-pool executor, the user defaults file, the
// child-process runner, standard output for the log and the program's own file. Call on the main thread once
// the Qt application object exists.
AgentServices createAgentServices(PlatformServices platform, std::unique_ptr<SignalCenter> signalCenter);

} // namespace velto
