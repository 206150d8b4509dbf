#pragma once

#include "base/child_process.h"
#include "base/executor.h"
#include "base/main_queue.h"
#include "base/scheduler.h"
#include "base/user_defaults.h"
#include "platform/ghostty_scripting.h"
#include "platform/platform_services.h"
#include "platform/process_table.h"
#include "platform/signal_center.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

// The agent's long-lived services, built once: at start-up from the real backends (createAgentServices),
// in tests from fakes (test::FakeAgentServices). The agent's parts take from here the services they use,
// each by reference. Members are destroyed from the last up: the executor waits for its jobs while the
// process table and Ghostty's queries those jobs use still exist.
struct AgentServices {
    PlatformServices platform;
    std::unique_ptr<SignalCenter> signalCenter;
    std::unique_ptr<ProcessTable> processes;
    // Ghostty's own queries, over `processes`.
    std::unique_ptr<GhosttyScripting> ghostty;
    std::unique_ptr<Scheduler> scheduler;
    std::unique_ptr<MainQueue> mainQueue;
    std::unique_ptr<Executor> executor;
    // The user defaults (base/user_defaults.h); a lock that stands in the way of their last write cannot
    // hold the agent's exit.
    OwnedUserDefaults defaults;
    std::unique_ptr<ChildRunner> runner;
    // Receives the agent's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
    // The program's own file, read at start-up, which the lean restart runs again; nothing when unknown.
    std::optional<QString> executablePath;
};

} // namespace velto
