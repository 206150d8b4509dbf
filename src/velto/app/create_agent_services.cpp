/*
 * Assembles the agent's set of services, taking over the platform services and signal centre it is
 * given and making the rest itself.
 */
#include "velto/app/create_agent_services.h"

#include "base/console.h"
#include "base/main_queue.h"
#include "base/own_executable.h"
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "base/user_defaults.h"
#include "platform/linux/proc/ghostty_scripting_linux.h"
#include "platform/linux/proc/proc_process_table.h"

namespace velto {

AgentServices createAgentServices(PlatformServices platform, std::unique_ptr<SignalCenter> signalCenter) {
    // Made ahead of the aggregate because the Ghostty object is built from a reference to the
    // table. Moving the unique_ptr below hands over ownership without moving the table itself, so
    // that reference stays valid.
    auto processes = std::make_unique<ProcProcessTable>();
    auto ghostty = std::make_unique<LinuxGhosttyScripting>(*processes);
    return AgentServices{
        .platform = std::move(platform),
        .signalCenter = std::move(signalCenter),
        .processes = std::move(processes),
        .ghostty = std::move(ghostty),
        .scheduler = std::make_unique<QtScheduler>(),
        .mainQueue = std::make_unique<QtMainQueue>(),
        .executor = std::make_unique<ThreadPoolExecutor>(),
        .defaults = std::make_unique<UserDefaults>(),
        .runner = std::make_unique<ChildRunner>(),
        .print = &printLine,
        .executablePath = ownExecutablePath(),
    };
}

} // namespace velto
