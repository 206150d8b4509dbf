#pragma once

#include "velto/desktop/permissions.h"
#include "velto/polish/open_router.h"
#include "velto/settings/model/settings_services.h"

#include <memory>

namespace velto {

class ApplicationKeyCapture;
class Daemon;
struct ShellServices;

// Starting at login through the launch agent's systemd user unit.
class LaunchAgentLoginItem final : public LoginItem {
public:
    std::optional<LoginItemFailure> install(const QString& executable) override;
    void removeForNextLogin() override;
    bool isEnabled() const override;
};

// The model list of the chat-completions service through the OpenRouter client.
class OpenRouterModels final : public ModelCatalog {
public:
    explicit OpenRouterModels(const OpenRouter& client)
        : client_(client) {}
    Subscription fetchModels(std::function<void(std::optional<QStringList> models)> done) override;

private:
    const OpenRouter& client_;
};

// The settings model's services in the agent: the running daemon, the key engine's status and the clipboard
// history (either may be absent), and the shell's services behind the model's narrow interfaces. The window
// fills in the questions and the menu it owns. Lives as long as the model. Main thread only.
class AgentSettingsServices final {
public:
    AgentSettingsServices(ShellServices& shell, Daemon& daemon, KeyEngineStatus* keys,
                          ClipboardHistory* clipboard);
    ~AgentSettingsServices();
    AgentSettingsServices(const AgentSettingsServices&) = delete;
    AgentSettingsServices& operator=(const AgentSettingsServices&) = delete;

    SettingsServices& services() { return *services_; }

private:
    std::unique_ptr<RunningConfig> daemon_;
    std::unique_ptr<LoginItem> loginItem_;
    OpenRouter openRouter_;
    std::unique_ptr<ModelCatalog> models_;
    std::unique_ptr<ApplicationKeyCapture> keyCapture_;
    Permissions permissions_;
    std::unique_ptr<SettingsServices> services_;
};

} // namespace velto
