#pragma once

#include "platform/agent_services.h"
#include "platform/linux/linux_platform.h"
#include "signal_center.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/agent_settings_services.h"
#include "velto/app/app_delegate.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/shell_services.h"
#include "velto/config/config_file.h"
#include "velto/settings/model/kit_markdown_body_renderer.h"
#include "velto/settings/model/settings_model.h"

#include "private_home.h"

#include <QTemporaryDir>

#include <memory>

namespace velto::bench {

// A home of its own, where the agent keeps its configuration file.
struct Home {
    Home() { usePrivateHome(folder.path()); }

    QTemporaryDir folder;
};

// One home for the whole benchmark program; call before the application exists.
inline Home& home() {
    static Home instance;
    return instance;
}

// The agent's services; its log ("Config reloaded." for every edit) would bury the figures.
// `audio`, when given, takes the place of the desktop's audio service.
inline AgentServices quietServices(std::unique_ptr<AudioDevices> audio = nullptr) {
    PlatformServices platform = createLinuxPlatformServices();
    if (audio)
        platform.audioDevices = std::move(audio);
    AgentServices services = createAgentServices(std::move(platform), bench::signalCenter());
    services.print = [](const QString&) {};
    return services;
}

// A launched agent with a settings model over it, or with none yet.
struct SettingsAgent {
    explicit SettingsAgent(bool withModel = true, std::unique_ptr<AudioDevices> audio = nullptr)
        : services(quietServices(std::move(audio)))
        , shell(services)
        , factory(shell)
        , delegate(false, Config{}, configFilePath(), shell, factory) {
        delegate.applicationDidFinishLaunching();
        settingsServices = std::make_unique<AgentSettingsServices>(shell, delegate.daemon(), nullptr, nullptr);
        // The benchmark does not sit beside the renderer library that the agent loads for the Markdown preview:
        // the same kit's renderer is made in this process instead.
        settingsServices->services().makeMarkdownRenderer = &KitMarkdownBodyRenderer::create;
        if (withModel)
            makeModel();
    }
    void makeModel() { model = std::make_unique<SettingsModel>(settingsServices->services()); }
    AgentServices services;
    ShellServices shell;
    AgentControllerFactory factory;
    AppDelegate delegate;
    std::unique_ptr<AgentSettingsServices> settingsServices;
    std::unique_ptr<SettingsModel> model;
};

} // namespace velto::bench
