#pragma once

#include "platform/agent_services.h"
#include "support/fake_child_runner.h"
#include "support/fake_executor.h"
#include "support/fake_platform.h"
#include "support/fake_process_table.h"
#include "support/fake_signal_center.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"

#include <QStringList>

namespace velto::test {

// The agent's services made of fakes, the twin of createAgentServices: `services` is handed to the code under
// test, and the references let the test set the fakes' state and read their effects. The user defaults
// live in the file the test names (below its TempHome); the log lines are collected in `lines`.
struct FakeAgentServices {
    explicit FakeAgentServices(const QString& defaultsPath)
        : services{
              .platform = std::move(platform.services),
              .signalCenter = std::make_unique<FakeSignalCenter>(),
              .processes = std::make_unique<FakeProcessTable>(),
              .ghostty = std::make_unique<FakeGhosttyScripting>(),
              .scheduler = std::make_unique<ManualScheduler>(),
              .mainQueue = std::make_unique<ManualMainQueue>(),
              .executor = std::make_unique<FakeExecutor>(),
              .defaults = std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat),
              .runner = std::make_unique<FakeChildRunner>(),
              .print = [this](const QString& line) { lines << line; },
              .executablePath = QStringLiteral("/opt/velto/bin/velto"),
          } {}
    FakeAgentServices(const FakeAgentServices&) = delete;
    FakeAgentServices& operator=(const FakeAgentServices&) = delete;

    // The log lines since the last call.
    QStringList takeLines() { return std::exchange(lines, {}); }

    // The platform fakes, made first: their services move into `services.platform`, and the references
    // (platform.inputSources, ...) stay valid.
    FakePlatform platform;
    AgentServices services;
    FakeSignalCenter& signalCenter = static_cast<FakeSignalCenter&>(*services.signalCenter);
    FakeProcessTable& processes = static_cast<FakeProcessTable&>(*services.processes);
    FakeGhosttyScripting& ghostty = static_cast<FakeGhosttyScripting&>(*services.ghostty);
    ManualScheduler& scheduler = static_cast<ManualScheduler&>(*services.scheduler);
    ManualMainQueue& mainQueue = static_cast<ManualMainQueue&>(*services.mainQueue);
    FakeExecutor& executor = static_cast<FakeExecutor&>(*services.executor);
    QSettings& defaults = *services.defaults;
    FakeChildRunner& runner = static_cast<FakeChildRunner&>(*services.runner);
    QStringList lines;
};

} // namespace velto::test
