/*
 * Builds the settings window here because only this file includes the daemon's definition, which
 * the call needs to hand the fake a reference to the running configuration.
 */
#include "support/fake_controllers.h"

#include "velto/daemon/daemon.h"

namespace velto::test {

std::unique_ptr<SettingsWindow> FakeControllerFactory::makeSettingsWindow(Daemon& daemon, KeyEngineControl*,
                                                                          ClipboardHistory*,
                                                                          std::function<void()> onClose) {
    return made("settings", settings,
                std::make_unique<FakeSettingsWindow>(log, daemon.config(), std::move(onClose)));
}

} // namespace velto::test
