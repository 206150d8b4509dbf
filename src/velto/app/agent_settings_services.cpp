/*
 * Connects the settings model to the running agent. Small adapters put the daemon, the login unit
 * and the model list behind the interfaces the model knows, and the constructor gathers them with
 * the shell's services into one SettingsServices. Calls then pass straight through to the daemon
 * and the shell, so those must outlive this object.
 */
#include "velto/app/agent_settings_services.h"

#include "base/console.h"
#include "base/desktop_opener.h"
#include "base/program_library.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "velto/app/launch_agent.h"
#include "velto/app/shell_services.h"
#include "velto/config/config_file.h"
#include "velto/daemon/daemon.h"
#include "velto/settings/views/alert_question.h"
#include "velto/settings/window/application_key_capture.h"


namespace velto {
namespace {

// Holds no copy of the configuration: a read after `update` goes to the daemon again and gives
// what the daemon then has.
class DaemonConfig final : public RunningConfig {
public:
    explicit DaemonConfig(Daemon& daemon)
        : daemon_(daemon) {}
    const Config& config() const override { return daemon_.config(); }
    void update(const Config& config) override { daemon_.update(config); }
    GhosttySplits splits() const override { return daemon_.splits(); }

private:
    Daemon& daemon_;
};

// A failure is only printed; the caller gets no result to act on.
void openFolder(const QString& folder) {
    if (!openWithDesktop(folder))
        printErrorLine(QStringLiteral("Could not open %1: xdg-open is not available").arg(folder));
}

// The Markdown preview's renderer, made in its own library, which is loaded only now: the agent maps the
// JavaScript engine the first time the settings render the preview, never while it runs idle.
MarkdownResult<std::unique_ptr<MarkdownBodyRenderer>> loadMarkdownRenderer(const MarkdownAssets& assets) {
    // The entry is looked up by its name as text, which the compiler does not check against the
    // declaration used in the cast below: renaming the function breaks this only at run time.
    const auto entry = findProgramLibraryEntry(markdownRendererLibraryFileName, "veltoMakeMarkdownRenderer");
    if (const QString* reason = std::get_if<QString>(&entry))
        return MarkdownError::script(*reason);
    // Filled in beforehand, so that a null renderer still gives a script error, with an empty
    // text, if the factory wrote none.
    MarkdownError error{MarkdownError::Kind::script, QString()};
    std::unique_ptr<MarkdownBodyRenderer> renderer(
        reinterpret_cast<decltype(&veltoMakeMarkdownRenderer)>(std::get<void*>(entry))(&assets, &error));
    if (!renderer)
        return error;
    return renderer;
}

} // namespace

// The reason of a failure is dropped: `done` gets nullopt for it, while a successful answer
// without models arrives as an empty list.
Subscription OpenRouterModels::fetchModels(std::function<void(std::optional<QStringList> models)> done) {
    auto call = std::make_shared<CallHandle>(client_.fetchModels([done = std::move(done)](OpenRouter::ModelsOutcome outcome) {
        if (outcome)
            done(outcome.value());
        else
            done(std::nullopt);
    }));
    // The closure shares ownership of the call's handle, which therefore still exists when the
    // subscription cancels after this function has returned.
    return Subscription([call] { call->cancel(); });
}

// Of the installation's result only the failure is passed on; an empty optional means that none
// was reported.
std::optional<LoginItemFailure> LaunchAgentLoginItem::install(const QString& executable) {
    return LaunchdService::install(executable, /*reload=*/false).failure;
}

void LaunchAgentLoginItem::removeForNextLogin() {
    LaunchdService::removeForNextLogin();
}

bool LaunchAgentLoginItem::isEnabled() const {
    return LaunchdService::isEnabled();
}

// Members are initialized in the order of their declaration: `openRouter_` has to stand before
// `models_`, which keeps a reference to it. `services_` is declared last and so destroyed first,
// before the adapters it points to.
AgentSettingsServices::AgentSettingsServices(ShellServices& shell, Daemon& daemon, KeyEngineStatus* keys,
                                             ClipboardHistory* clipboard)
    : daemon_(std::make_unique<DaemonConfig>(daemon))
    , loginItem_(std::make_unique<LaunchAgentLoginItem>())
    , openRouter_(shell.http)
    , models_(std::make_unique<OpenRouterModels>(openRouter_))
    , keyCapture_(std::make_unique<ApplicationKeyCapture>(*shell.agent.platform.keyboardLayout))
    , permissions_(*shell.agent.platform.microphone, *shell.agent.platform.systemSettings) {
    AgentServices& agent = shell.agent;
    // Built with `new` because make_unique cannot forward designated initializers. An unknown
    // executable path becomes an empty string here, and the theme callback keeps a reference into
    // `shell`.
    services_.reset(new SettingsServices{
        .daemon = *daemon_,
        .keys = keys,
        .clipboard = clipboard,
        .trust = *agent.platform.accessibilityTrust,
        .microphone = *agent.platform.microphone,
        .permissions = permissions_,
        .audio = *agent.platform.audioDevices,
        .inputs = shell.inputs,
        .credentials = shell.credentials,
        .hotKeys = shell.hotKeys,
        .keyCapture = keyCapture_.get(),
        .previewers = agent.platform.quickLookExtension.get(),
        .browserExtension = agent.platform.safariExtension.get(),
        .ghostty = *agent.ghostty,
        .processes = *agent.processes,
        .loginItem = *loginItem_,
        .models = *models_,
        .scheduler = *agent.scheduler,
        .executor = *agent.executor,
        .applications = &shell.clipboard.applications(),
        .defaults = *agent.defaults,
        .configPath = configFilePath(),
        .privateFolder = []() -> std::optional<QString> {
            // Asked on each call rather than once at construction, so a runtime directory that
            // went missing meanwhile can be created again.
            if (const std::optional<std::string> folder = RuntimeDirectory::usable(/*create=*/true))
                return QString::fromStdString(*folder);
            return std::nullopt;
        },
        .executablePath = agent.executablePath.value_or(QString()),
        .markdownAssets = [] { return MarkdownAssets::locate(); },
        .makeMarkdownRenderer = &loadMarkdownRenderer,
        .rebuildMenu = {},
        .applyTheme = [&theme = shell.theme](VeltoThemeStyle style) { theme.update(style); },
        .ask = &askInAlert,
        .openFolder = &openFolder,
        .printError = &printErrorLine,
    });
}

// Defined here, where ApplicationKeyCapture is a complete type: the header only declares it, and
// unique_ptr cannot delete an incomplete type.
AgentSettingsServices::~AgentSettingsServices() = default;

} // namespace velto
