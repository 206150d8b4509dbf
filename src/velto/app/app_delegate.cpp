#include "velto/app/app_delegate.h"

#include "base/clock.h"
#include "base/console.h"
#include "base/own_memory.h"
#include "base/session_bus_address.h"
#include "platform/agent_services.h"
#include "platform/instance_lock.h"
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/lock_release_wait.h"
#include "platform/linux/proc/exec_process_image.h"
#include "platform/linux/socket_signal_center.h"
#include "platform/linux/x11/keyboard_watch.h"
#include "platform/linux/x11/x11_display_loss.h"
#include "velto/app/agent_controller_factory.h"
#include "velto/app/config_fan_out.h"
#include "velto/app/controller_links.h"
#include "velto/app/create_agent_services.h"
#include "velto/app/gesture_router.h"
#include "velto/app/settings_mode.h"
#include "velto/app/shell_services.h"
#include "velto/app/main_thread_signals.h"
#include "velto/app/trigger_setup.h"
#include "velto/app/wiring/feature_list.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config_file.h"
#include "velto/config/config_watcher.h"
#include "velto/desktop/input_manager.h"
#include "velto/settings/views/settings_view.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace velto {
namespace {

// Qt's display platform for the agent: the X display, else (no display, or one that refuses the
// connection) no display at all, where the X11 services report nothing and the agent keeps running.
void choosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb;offscreen");
}

// The panes the daemon's queries see: those of the Ghostty and multiplexer integrations.
PaneQuery integrationPanes(const AgentServices& services) {
    return [&ghostty = *services.ghostty](const std::optional<GhosttySplits>& splits,
                                          const QList<Multiplexer>& multiplexers,
                                          const ProcessTable& processes) {
        return Ghostty::focusedPanes(splits, multiplexers, ghostty, processes);
    };
}

// The line of a start to show the settings where there is no display: no DISPLAY, or one that refuses the
// connection.
const QString noDisplayForSettingsLine = QStringLiteral(
    "There is no display (DISPLAY is not set or refuses the connection): the settings were not opened and "
    "Velto did not start. Start it in the desktop session, with DISPLAY set.");

// The line a start that cannot run the agent safely ends with.
QString cannotStartLine(const QString& reason) {
    return QStringLiteral("Velto cannot start: %1.").arg(reason);
}

// Why the running agent's answer to the request to show its settings says that they were not opened: the line
// a second start ends with; nothing when they are on the screen.
std::optional<QString> whySettingsWereNotOpened(const Result<quint64, RequestFailure>& answer) {
    using Answer = AppDelegate::SettingsAnswer;
    if (!answer) {
        if (answer.failure().kind == RequestFailure::notSent)
            return QStringLiteral(
                       "Velto is already running, but the request to open its settings did not reach "
                       "it (%1): they were not opened.")
                .arg(answer.failure().message);
        return QStringLiteral(
                   "Velto is already running, but did not show its settings within %1 seconds (%2).")
            .arg(
                std::chrono::duration_cast<std::chrono::seconds>(AppDelegate::settingsAnswerDeadline).count())
            .arg(answer.failure().message);
    }
    switch (Answer(answer.value())) {
    case Answer::shown:
        return std::nullopt;
    case Answer::noDisplay:
        return QStringLiteral(
            "Velto is already running, but without a display, where nobody would see its "
            "settings: they were not opened. Start it in the desktop session, with DISPLAY set.");
    case Answer::noSettingsWindow:
        return QStringLiteral("Velto is already running, but this build of it has no settings window.");
    }
    return QStringLiteral("Velto is already running and gave an answer this command does not know (%1): its "
                          "settings may not have opened.")
        .arg(answer.value());
}

// The folder of the agent's data, the clipboard store's included, in the user's home: a lock there keeps a
// second agent from starting even while the runtime directory is gone. Nothing when it cannot be made.
std::optional<std::string> agentDataFolder() {
    const QString folder = QFileInfo(HistoryStore::defaultDirectory()).path();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    return QFile::encodeName(folder).toStdString();
}

// Whether another agent holds the lock of the data folder; `lock` holds it for this start where it was free.
// Where that lock cannot be set up (a home that cannot be written), nothing is held anywhere.
bool agentHoldsTheDataFolder(std::optional<FileInstanceLock>& lock) {
    const std::optional<std::string> dataFolder = agentDataFolder();
    return dataFolder && lock.emplace(*dataFolder).acquire() == InstanceLock::Outcome::heldElsewhere;
}

// Keeps the single-instance lock in its runtime directory while the agent runs. A directory that was removed
// or moved away (by a cleaner, or by hand) is made again, the lock taken again and the signal socket bound
// there again, so that hook signals and a second start reach this agent; meanwhile the lock in the data
// folder keeps a second agent from starting. The lock is looked at when the runtime directory or a folder
// above it changes (inotify), and a lock file there that another process holds (a start that looks for this
// agent, say) is taken as soon as that process lets go of it; never on a timer: an idle agent does not wake.
class RuntimeLockWatch final {
public:
    RuntimeLockWatch(FileInstanceLock& lock, SocketSignalCenter& signalCenter)
        : lock_(lock)
        , signalCenter_(signalCenter)
        , release_([this](UniqueFd locked) { lockReleased(std::move(locked)); }) {
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { check(); });
        watch();
    }

private:
    // The lock goes with its file, its directory, or the runtime folder that holds that directory: the
    // directory and the two folders above it are watched, as far as they exist.
    void watch() {
        if (const QStringList watched = watcher_.directories(); !watched.isEmpty())
            watcher_.removePaths(watched);
        QString folder = QString::fromStdString(RuntimeDirectory::path());
        for (int level = 0; level < 3; ++level) {
            if (QFileInfo(folder).isDir())
                watcher_.addPath(folder);
            folder = QFileInfo(folder).path();
        }
    }

    void check() {
        // Folders made again or moved away are other folders to watch. They are watched before the lock is
        // looked at, so that a change while the watches are set again is seen here or reported after.
        watch();
        if (!lock_.isInPlace()) {
            retake();
            return;
        }
        // The socket alone may go, removed by hand or by a tool that cleans the runtime folder: no hook
        // signal would arrive for the rest of the run.
        if (!signalCenter_.isInPlace() && signalCenter_.listen())
            printLine(QStringLiteral("Velto made its signal socket %1 again.")
                          .arg(QString::fromStdString(RuntimeDirectory::path()) + QStringLiteral("/signals")));
    }

    // `released`: a lock that the wait for another process got on a lock file.
    void retake(UniqueFd released = {}) {
        const QString path = QString::fromStdString(RuntimeDirectory::path());
        auto outcome = InstanceLock::Outcome::unavailable;
        if (std::holds_alternative<std::string>(RuntimeDirectory::check(/*create=*/true)))
            outcome = lock_.retake(std::move(released));
        if (outcome == InstanceLock::Outcome::acquired) {
            signalCenter_.listen();
            printLine(QStringLiteral("Velto took its runtime directory %1 again.").arg(path));
            reported_ = false;
            return;
        }
        if (!reported_) {
            printLine(
                QStringLiteral("Velto lost its runtime directory %1 and tries to take it again.").arg(path));
            reported_ = true;
        }
        // Letting go of a lock changes no folder.
        if (outcome == InstanceLock::Outcome::heldElsewhere)
            release_.waitFor(lock_.openForWaiting());
    }

    void lockReleased(UniqueFd locked) {
        if (!lock_.isInPlace())
            retake(std::move(locked));
    }

    FileInstanceLock& lock_;
    SocketSignalCenter& signalCenter_;
    LockReleaseWait release_;
    QFileSystemWatcher watcher_;
    bool reported_ = false;
};

} // namespace

const QString AppDelegate::showSettingsSignal = QStringLiteral("com.korvane.velto.showSettings");

AppDelegate::AppDelegate(bool showSettingsAtLaunch, Config config, QString configPath, ShellServices& shell,
                         ControllerFactory& factory)
    : shell_(shell)
    , factory_(factory)
    , configPath_(std::move(configPath))
    , daemon_(std::move(config),
              DaemonServices::from(shell.agent, shell.inputs, integrationPanes(shell.agent)), daemonNotices())
    , showSettingsAtLaunch_(showSettingsAtLaunch)
    , restart_(shell.agent.executablePath, *shell.agent.platform.processImage, *shell.agent.defaults,
               shell.agent.print)
    , wiring_{.shell = shell,
              .factory = factory,
              .daemon = daemon_,
              .controllers = controllers_,
              .keyReport =
                  [this](const KeyReport& report) {
                      if (router_)
                          router_->route(report);
                  },
              .focusMoved =
                  [this] {
                      if (links_)
                          links_->focusMoved();
                  }}
    , features_(agentFeatures(wiring_)) {
}

AppDelegate::~AppDelegate() {
    // Nothing reaches the features any more while they stop, last created first.
    showSettingsRequests_.reset();
    watcher_.reset();
    fanOut_.reset();
    links_.reset();
    settingsMode_.reset();
    triggers_.reset();
    router_.reset();
    for (auto feature = features_.rbegin(); feature != features_.rend(); ++feature)
        (*feature)->stop();
}

DaemonNotices AppDelegate::daemonNotices() {
    // The parts they go to exist once launching has finished.
    return DaemonNotices{
        .onConfigChange =
            [this](const Config& config) {
                if (fanOut_)
                    fanOut_->fanOut(config);
            },
        .onActiveContextChange =
            [this](const QString& bundleId, const std::optional<QString>& command) {
                if (links_)
                    links_->activeContextChanged(bundleId, command);
            },
        .onSourceChanged =
            [this](const QString& sourceId) {
                if (links_)
                    links_->sourceChanged(sourceId);
            },
    };
}

void AppDelegate::stopLettingGoOfTheKeyboard() {
    // SIGSTOP, unlike the SIGTSTP that asked for it, cannot be caught: the process stops here, and the shell
    // sees the job stopped as after Control-Z.
    const auto stop = [this] {
        // Once the key engine has let go of what it held, which it types in the layout the keys came in.
        if (controllers_.slashSwitch)
            controllers_.slashSwitch->giveBackSource();
        ::raise(SIGSTOP);
    };
    if (controllers_.keys)
        controllers_.keys->letGoWhile(stop);
    else
        stop();
}

void AppDelegate::applicationDidFinishLaunching() {
    // Watching before the start line: an edit made while the controllers are created is reloaded once they
    // all exist, instead of being missed until the next edit.
    watcher_ = std::make_unique<ConfigWatcher>(configPath_, *shell_.agent.scheduler,
                                               [this](const QString& path) { configFileChanged(path); });
    daemon_.start();
    const Config launched = daemon_.config();
    for (const auto& feature : features_)
        feature->create(launched);
    router_ =
        std::make_unique<GestureRouter>(features_, [this]() -> const Config& { return daemon_.config(); });
    links_ = std::make_unique<ControllerLinks>(features_);
    triggers_ = std::make_unique<TriggerSetup>(shell_.hotKeys, controllers_.keys.get(), features_);
    triggers_->apply(launched);
    fanOut_ = std::make_unique<ConfigFanOut>(
        features_, *triggers_,
        ConfigFanOut::Services{.daemon = daemon_,
                               .settingsWindow = [this] { return settingsMode_->window(); },
                               .print = shell_.agent.print});

    settingsMode_ = std::make_unique<SettingsMode>(
        *shell_.agent.scheduler,
        [this](std::function<void()> onClose) {
            // The lean agent's quiet memory, which it returns to when the window has closed, as the window
            // finds it before it first opens.
            if (!showSettingsAtLaunch_ && !SettingsView::baselineMemory())
                SettingsView::setBaselineMemory(residentMemoryBytes());
            return factory_.makeSettingsWindow(daemon_, controllers_.keys.get(), controllers_.clipboard.get(),
                                               std::move(onClose));
        },
        [this] { return isBusy(); },
        [this] {
            // A request for the settings that has just arrived is served, not lost with the image.
            shell_.agent.signalCenter->deliverWaiting();
            if (!settingsMode_->window())
                restart_.lean();
        });
    showSettingsRequests_ = shell_.agent.signalCenter->observeRequests(
        showSettingsSignal, [this](quint64, const SignalCenter::Reply& reply) { showSettings(reply); });
    if (showSettingsAtLaunch_)
        showSettings();
}

bool AppDelegate::isBusy() const {
    const auto busy = [](const std::unique_ptr<FeatureWiring>& feature) { return feature->isBusy(); };
    return std::any_of(features_.begin(), features_.end(), busy) ||
           shell_.agent.platform.pasteboard->ownsContent();
}

void AppDelegate::configFileChanged(const QString& path) {
    if (fanOut_)
        fanOut_->configFileChanged(path);
}

void AppDelegate::showSettings(const SignalCenter::Reply& reply) {
    if (!settingsMode_)
        return;
    if (!reply) {
        settingsMode_->showSettings();
        return;
    }
    settingsMode_->showSettings([reply](SettingsMode::Outcome outcome) {
        switch (outcome) {
        case SettingsMode::Outcome::shown:
            return reply(quint64(SettingsAnswer::shown));
        case SettingsMode::Outcome::noDisplay:
            return reply(quint64(SettingsAnswer::noDisplay));
        case SettingsMode::Outcome::noSettingsWindow:
            return reply(quint64(SettingsAnswer::noSettingsWindow));
        }
    });
}

void AppDelegate::closeSettings() {
    if (settingsMode_)
        settingsMode_->closeSettings();
}

std::optional<ExitStatus> AppDelegate::startsAgent(InstanceLock& lock, SignalCenter& signalCenter,
                                                   bool showSettings,
                                                   const std::function<void(const QString&)>& print) {
    switch (lock.acquire()) {
    case InstanceLock::Outcome::acquired:
        return std::nullopt;
    case InstanceLock::Outcome::heldElsewhere:
        break;
    case InstanceLock::Outcome::unavailable:
        print(cannotStartLine(lock.failure()));
        return ExitStatus::failure;
    }
    if (!showSettings) {
        print(QStringLiteral("Velto is already running."));
        return ExitStatus::success;
    }
    const Result<quint64, RequestFailure> answer =
        signalCenter.request(showSettingsSignal, settingsAnswerDeadline);
    const std::optional<QString> notOpened = whySettingsWereNotOpened(answer);
    print(notOpened ? *notOpened : QStringLiteral("Velto is already running; opened its settings."));
    return notOpened ? ExitStatus::failure : ExitStatus::success;
}

ExitStatus AppDelegate::agentRunsElsewhere(bool showSettings, const std::function<void(const QString&)>& print) {
    if (!showSettings) {
        print(QStringLiteral("Velto is already running."));
        return ExitStatus::success;
    }
    print(QStringLiteral("Velto is already running, with a runtime directory other than %1, where this command "
                         "cannot reach it: its settings were not opened. Run `velto settings` with the "
                         "XDG_RUNTIME_DIR of the running Velto.")
              .arg(QString::fromStdString(RuntimeDirectory::path())));
    return ExitStatus::failure;
}

ExitStatus AppDelegate::run(bool showSettings) {
    // Each log line reaches a log file at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The agent replaces its own image to show the settings and after them; the web engine's helpers of a
    // settings image end after such a replacement, and this image is the one to wait for them.
    reapChildrenOfEarlierImages();
    const auto directory = RuntimeDirectory::check(/*create=*/true);
    if (const auto* refusal = std::get_if<RuntimeDirectory::Refusal>(&directory)) {
        // An agent that runs with another runtime directory is why this start cannot reach it, whatever is
        // wrong with this one.
        if (std::optional<FileInstanceLock> dataLock; agentHoldsTheDataFolder(dataLock))
            return agentRunsElsewhere(showSettings, &printLine);
        printLine(cannotStartLine(QStringLiteral("the runtime directory %1 %2")
                                      .arg(QString::fromStdString(RuntimeDirectory::path()),
                                           QString::fromStdString(refusal->reason))));
        return ExitStatus::failure;
    }
    FileInstanceLock lock(std::get<std::string>(directory));
    const SystemClock clock;
    auto signalCenter = std::make_unique<SocketSignalCenter>(std::get<std::string>(directory), clock);
    if (const std::optional<ExitStatus> ended = startsAgent(lock, *signalCenter, showSettings, &printLine))
        return *ended;
    // Only another agent holding the data folder's lock ends the start: where that lock cannot be set up (a
    // home that cannot be written), the runtime directory's lock alone guards, as before.
    std::optional<FileInstanceLock> dataLock;
    if (agentHoldsTheDataFolder(dataLock))
        return agentRunsElsewhere(showSettings, &printLine);
    // Forked while the process has one thread, before the toolkit starts its own.
    const std::unique_ptr<KeyboardWatch> keyboardWatch = KeyboardWatch::start();

    useOnlyARunningSessionBus();
    choosePlatform();
    // No shared OpenGL contexts are asked for here: Qt would load the OpenGL driver at once (about 60 MB
    // resident and 0.8 s more on Xvfb). The settings' live previews set up the shared context they need the
    // first time one is shown, and the lean restart after the settings drops it again.
    int argc = 1;
    char name[] = "velto";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velto"));
    QApplication::setApplicationVersion(QStringLiteral(VELTO_VERSION));
    QApplication::setDesktopFileName(FocusWatcher::ownBundleId);
    // A background agent: closing a window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Settings that nobody would see are not opened, and no agent starts in their place: the start ends as a
    // running agent's answer without a display does.
    if (showSettings && QGuiApplication::platformName() != QLatin1String("xcb")) {
        printLine(noDisplayForSettingsLine);
        return ExitStatus::failure;
    }
    // The service manager restarts the agent after a failure only: the X server's end is the session's, a
    // normal end; a connection lost while the server runs is a failure.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        endWithTheXDisplay(qgetenv("DISPLAY"));
    const MainThreadSignals termination({SIGTERM, SIGINT}, [] { QCoreApplication::quit(); });
    signalCenter->listen();
    SocketSignalCenter& signalSocket = *signalCenter;

    AgentServices services = createAgentServices(
        createLinuxPlatformServices(keyboardWatch ? keyboardWatch->pulse() : nullptr), std::move(signalCenter));
    const RuntimeLockWatch lockWatch(lock, signalSocket);
    ShellServices shell(services);
    AgentControllerFactory factory(shell);
    const auto firstInputSource = [&services] {
        return InputManager(*services.platform.inputSources).firstSelectableSourceId();
    };
    AppDelegate delegate(showSettings, Config::load(firstInputSource), configFilePath(), shell, factory);
    const MainThreadSignals terminalStop({SIGTSTP}, [&delegate] { delegate.stopLettingGoOfTheKeyboard(); });
    QTimer::singleShot(0, &application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    application.exec();
    return ExitStatus::success;
}

} // namespace velto
