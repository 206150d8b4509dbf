#pragma once

#include "velto/app/app_delegate.h"
#include "velto/app/shell_services.h"

#include "base/user_defaults.h"
#include "support/fake_agent_services.h"
#include "support/fake_controllers.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

namespace velto::test {

// The agent application over fake services and fake controllers, in a home of its own.
class AgentOverFakes : public ::testing::Test {
protected:
    // Launches an agent with `config` in place of the one before it; the features named in `absent` are not
    // made (see FakeControllerFactory). The call log starts empty.
    void launch(const Config& config, const std::set<QString>& absent = {}) {
        delegate.reset();
        factory.absent = absent;
        delegate = std::make_unique<AppDelegate>(false, config, home.file(".config/velto/config.json"), shell,
                                                 factory);
        delegate->applicationDidFinishLaunching();
        factory.log.clear();
    }
    CallLog takeLog() { return std::exchange(factory.log, {}); }
    // What the key engine reports to the agent.
    const KeyEngineControl::Handlers& keyEngine() const { return factory.keys->handlers; }

    TempHome home;
    FakeAgentServices agent{userDefaultsPath()};
    ShellServices shell{agent.services};
    FakeControllerFactory factory;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace velto::test
