#include "velto/app/app_delegate.h"

#include "base/console.h"
#include "platform/agent_services.h"
#include "platform/instance_lock.h"
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/runtime_directory.h"
#include "platform/linux/socket_signal_center.h"
#include "velto/app/clipboard_wiring.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/main_menu.h"
#include "velto/config/config_file.h"
#include "velto/config/config_watcher.h"
#include "velto/daemon/focus_watcher.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcApp, "velto.app")

// Qt's display platform for the agent: the X display, else (no display, or one that refuses the
// connection) no display at all, where the X11 services report nothing and the agent keeps running.
void choosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb;offscreen");
}

// The panes the daemon's queries see: those of the Ghostty and multiplexer integrations.
PaneQuery integrationPanes(const AgentServices& services) {
    return [&ghostty = *services.ghostty, &processes = *services.processes](
               const std::optional<GhosttySplits>& splits, const QList<Multiplexer>& multiplexers) {
        return Ghostty::focusedPanes(splits, multiplexers, ghostty, processes);
    };
}

} // namespace

const QString AppDelegate::showSettingsSignal = QStringLiteral("com.korvane.velto.showSettings");

AppDelegate::AppDelegate(bool showSettingsAtLaunch, Config config, QString configPath,
                         AgentServices& services)
    : services_(services)
    , configPath_(std::move(configPath))
    , inputs_(*services.platform.inputSources)
    , daemon_(std::move(config), DaemonServices::from(services, inputs_, integrationPanes(services)),
              DaemonNotices{.onConfigChange = [this](const Config& changed) { configChanged(changed); },
                            .onActiveContextChange = {},
                            .onSourceChanged = {}})
    , showSettingsAtLaunch_(showSettingsAtLaunch) {
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    daemon_.start();
    focusWatcher_ = std::make_unique<FocusWatcher>(
        *services_.platform.focusedApplication, *services_.platform.accessibilityTrust, *services_.scheduler,
        services_.print, [this](const QString& bundleId) { daemon_.focusReported(bundleId); });
    clipboard_ = std::make_unique<ClipboardWiring>(daemon_.config(), services_);
    watcher_ = std::make_unique<ConfigWatcher>(configPath_, *services_.scheduler,
                                               [this](const QString& path) { configFileChanged(path); });
    showSettingsRequests_ =
        services_.signalCenter->observe(showSettingsSignal, [this](quint64) { showSettings(); });
    if (showSettingsAtLaunch_)
        showSettings();
}

void AppDelegate::configChanged(const Config& config) {
    // The controllers exist once launching has finished; the configuration changes only after that.
    if (clipboard_)
        clipboard_->configChanged(config);
}

void AppDelegate::configFileChanged(const QString& path) {
    const ConfigFileRead read = readConfigFile(path);
    if (read.outcome != ConfigFileRead::Outcome::loaded) {
        const QString error = read.outcome == ConfigFileRead::Outcome::missing
                                  ? QStringLiteral("no file at %1").arg(path)
                                  : read.error;
        services_.print(QStringLiteral("Ignoring invalid config edit: ") + error);
        return;
    }
    daemon_.update(read.config);
}

void AppDelegate::showSettings() {
    // The settings window is built on the key and clipboard controllers; while they do not exist a request
    // is ignored, as one that arrives before launching has finished.
    qCDebug(lcApp) << "Settings requested; there is no settings window to show";
}

bool AppDelegate::startsAgent(InstanceLock& lock, SignalCenter& signalCenter, bool showSettings,
                              const std::function<void(const QString&)>& print) {
    if (lock.acquire())
        return true;
    if (showSettings) {
        signalCenter.post(showSettingsSignal);
        print(QStringLiteral("Velto is already running; opened its settings."));
    } else {
        print(QStringLiteral("Velto is already running."));
    }
    return false;
}

ExitStatus AppDelegate::run(bool showSettings) {
    // Each log line reaches a log file at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::optional<std::string> directory = RuntimeDirectory::usable(/*create=*/true);
    FileInstanceLock lock(directory);
    auto signalCenter = std::make_unique<SocketSignalCenter>(directory);
    if (!startsAgent(lock, *signalCenter, showSettings, &printLine))
        return ExitStatus::success;

    choosePlatform();
    int argc = 1;
    char name[] = "velto";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velto"));
    QApplication::setApplicationVersion(QStringLiteral(VELTO_VERSION));
    QApplication::setDesktopFileName(FocusWatcher::ownBundleId);
    // A background agent: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    signalCenter->listen();

    AgentServices services = createAgentServices(createLinuxPlatformServices(), std::move(signalCenter));
    AppDelegate delegate(showSettings, Config::load(), configFilePath(), services);
    // The menu bar of the program's windows.
    const std::unique_ptr<QMenuBar> mainMenu = MainMenu::make(std::nullopt);
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    application.exec();
    return ExitStatus::success;
}

} // namespace velto
