#include "velto/app/launch_agent.h"

#include "base/atomic_file.h"
#include "base/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace velto {
namespace {

// Silent unless asked for (QT_LOGGING_RULES="velto.launchagent.debug=true"): the command prints its own
// lines.
Q_LOGGING_CATEGORY(lcLaunchAgent, "velto.launchagent", QtInfoMsg)

// A folder of the XDG base-directory scheme: the variable when it holds an absolute path (the scheme says to
// ignore relative ones), else its default below the home.
QString xdgFolder(const char* variable, const QString& defaultBelowHome) {
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + defaultBelowHome;
}

QString unitFolder() {
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/systemd/user");
}

// Where `systemctl enable` links the unit, from the target named in its [Install] section.
QString enablementLinkPath() {
    return unitFolder() + QStringLiteral("/graphical-session.target.wants/") +
           QLatin1String(LaunchdService::kUnitName);
}

// Per user, so that no other user can claim the log files first.
QString logFolder() {
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/velto");
}

QString resolvedExecutablePath(const QString& binaryPath) {
    QString path = binaryPath;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// systemd refuses quotes, backslashes and control characters in an executable's path, whatever the quoting.
bool systemdAcceptsExecutablePath(const QString& path) {
    return !hasControlCharacter(path) && !path.contains(QLatin1Char('"')) &&
           !path.contains(QLatin1Char('\'')) && !path.contains(QLatin1Char('\\'));
}

// systemd expands "%" specifiers in both paths of the unit. It takes "$" in an executable's path literally
// (variables are expanded in the arguments only), and the quotes keep spaces and ";" inside the one word.
QString withoutSpecifiers(const QString& path) {
    return QString(path).replace(QLatin1Char('%'), QLatin1String("%%"));
}

// Our own fixed unit: the agent starts with the graphical session and stops with it, and systemd restarts it
// after a failure exit only. The two paths are filled in one pass, so a "%1" in the first stays as it is.
constexpr char kUnitTemplate[] = R"([Unit]
Description=Velto background agent
PartOf=graphical-session.target
After=graphical-session.target

[Service]
ExecStart="%1" run
Restart=on-failure
StandardOutput=append:%2/velto.out
StandardError=append:%2/velto.err

[Install]
WantedBy=graphical-session.target
)";

QString unitText(const QString& executable, const QString& logs) {
    return QString::fromLatin1(kUnitTemplate).arg(withoutSpecifiers(executable), withoutSpecifiers(logs));
}

// Whether `text` is a unit as this program writes it, for whatever executable and log folder (an install
// before the executable moved): one the user did not edit.
bool isOwnUnit(const QByteArray& text) {
    static const QRegularExpression own = [] {
        QString pattern = QRegularExpression::escape(QString::fromLatin1(kUnitTemplate));
        pattern.replace(QStringLiteral("\\%1"), QStringLiteral("[^\"\\n]*"));
        pattern.replace(QStringLiteral("\\%2"), QStringLiteral("[^\\n]*"));
        return QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"));
    }();
    return own.match(QString::fromUtf8(text)).hasMatch();
}

// Creates the folder and any missing parents with mode 0700, as the base-directory scheme asks for the
// folders it names, adding each folder it made to `made`. Returns the folder that could not be made and why,
// when that fails.
std::optional<LoginItemFailure> createPrivateFolder(const QString& path, QStringList& made) {
    if (QFileInfo(path).isDir())
        return std::nullopt;
    const QString parent = QFileInfo(path).path();
    if (parent != path) {
        if (auto error = createPrivateFolder(parent, made))
            return error;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) {
        made << path;
        return std::nullopt;
    }
    const int error = errno;
    if (error == EEXIST && QFileInfo(path).isDir())
        return std::nullopt;
    return LoginItemFailure{LoginItemFailure::Kind::folderNotCreated, path, qt_error_string(error)};
}

// After a failed install: the folders it made go again, the deepest first, each only when it is empty.
void removeEmptyFolders(const QStringList& made) {
    for (auto folder = made.crbegin(); folder != made.crend(); ++folder)
        ::rmdir(QFile::encodeName(*folder).constData());
}

// Deletes a file or link; a missing one is not an error, nor a path through a file where a folder should be,
// which holds nothing either. Returns the reason when it stays.
std::optional<QString> deleteFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return std::nullopt;
    return QStringLiteral("could not delete %1: %2").arg(path, qt_error_string(errno));
}

// Deleting the link as well as asking systemctl to disable keeps the removal complete when no service
// manager answers. Returns the first reason a file stays.
std::optional<QString> deleteUnitFiles() {
    auto unitError = deleteFile(LaunchdService::unitFilePath());
    auto linkError = deleteFile(enablementLinkPath());
    return unitError ? unitError : linkError;
}

// Longer than systemd's own default time for stopping a service (90 s), which `stop` and `disable --now`
// wait for.
constexpr std::chrono::seconds systemctlLimit{120};

QString systemctlProgram() {
    const QString replacement = qEnvironmentVariable("VELTO_SYSTEMCTL");
    if (replacement.isEmpty())
        return QString::fromLatin1(LaunchdService::kSystemctlPath);
    // A bare name is looked up on PATH, as a shell would.
    return replacement.contains(QLatin1Char('/')) ? replacement : QStandardPaths::findExecutable(replacement);
}

// Runs `systemctl --user` with the arguments and waits for it. Its standard output is this program's; its
// error output becomes the failure's message.
ChildResult systemctl(const QStringList& arguments) {
    return runChild({.program = systemctlProgram(),
                     .arguments = QStringList{QStringLiteral("--user")} + arguments,
                     .limit = systemctlLimit,
                     .output = ChildProcess::Output::inherit,
                     .errors = ChildProcess::Errors::capture});
}

// Runs a step whose failure does not matter: stopping or disabling a service that is not there fails as a
// matter of course, and the unit's files are deleted all the same.
void systemctlIgnoringFailure(const QStringList& arguments) {
    if (const ChildResult result = systemctl(arguments); !result)
        qCDebug(lcLaunchAgent) << "systemctl" << arguments << "failed:" << result.failure().message;
}

// Runs a step the service needs; what systemctl said when it fails.
std::optional<QString> systemctlStep(const QStringList& arguments) {
    if (const ChildResult result = systemctl(arguments); !result)
        return result.failure().message;
    return std::nullopt;
}

// The line that names a failed step and quotes systemctl.
QString stepFailure(const QStringList& arguments, const QString& said) {
    return QStringLiteral("systemctl --user %1 failed: %2").arg(arguments.join(u' '), said);
}

LaunchAgentOutcome failure(const QString& command, const QString& reason) {
    return {{QStringLiteral("Cannot %1 service: %2").arg(command, reason)}, ExitStatus::failure};
}

LaunchAgentOutcome installFailure(const QString& reason, LoginItemFailure why) {
    LaunchAgentOutcome outcome = failure(QStringLiteral("install"), reason);
    outcome.failure = std::move(why);
    return outcome;
}

const QString noUserSessionText =
    QStringLiteral("no systemd user session is running, and starting at login needs one");

// Where the unit the user had stays, under a second name, while an install replaces it. systemd loads no
// file of that name.
QString keptUnitPath() {
    return unitFolder() + QStringLiteral("/.") + QLatin1String(LaunchdService::kUnitName) +
           QStringLiteral(".before-install");
}

// Where the unit the user had stays after an install that replaced it with a different one: systemd loads no
// file of that name either.
QString editedUnitPath() {
    return LaunchdService::unitFilePath() + QStringLiteral(".edited");
}

// What stood at the unit's path before an install.
enum class EarlierUnit { none, kept };

// Keeps the unit there is as the very file it is (its content, its mode, a link as a link), under a second
// name that links the same file: an install that fails puts it back unchanged. Why it cannot, when it cannot.
std::variant<EarlierUnit, QString> keepEarlierUnit() {
    const QByteArray unit = QFile::encodeName(LaunchdService::unitFilePath());
    const QByteArray kept = QFile::encodeName(keptUnitPath());
    struct stat status {};
    if (::lstat(unit.constData(), &status) != 0)
        return errno == ENOENT ? std::variant<EarlierUnit, QString>(EarlierUnit::none)
                               : QStringLiteral("could not read %1: %2")
                                     .arg(LaunchdService::unitFilePath(), qt_error_string(errno));
    // Anything but a file or a link (a folder, say) takes no unit: the write says so, and nothing changed.
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode))
        return EarlierUnit::none;
    // One that an earlier install left behind when it was killed.
    ::unlink(kept.constData());
    // A link is linked itself, not what it points to.
    if (::linkat(AT_FDCWD, unit.constData(), AT_FDCWD, kept.constData(), 0) != 0)
        return QStringLiteral("could not keep %1 to put it back: %2")
            .arg(LaunchdService::unitFilePath(), qt_error_string(errno));
    return EarlierUnit::kept;
}

enum class Manager { reachable, unreachable };

// After a failed install: the unit that was there before comes back as it was, or, when there was none, the
// unit and the enablement that its install may have made go, so that nothing half done is left behind. A
// manager that answered forgets what it was told.
void putUnitBack(EarlierUnit before, Manager manager) {
    std::optional<QString> error;
    if (before == EarlierUnit::kept) {
        if (::rename(QFile::encodeName(keptUnitPath()).constData(),
                     QFile::encodeName(LaunchdService::unitFilePath()).constData()) != 0)
            error = qt_error_string(errno);
    } else {
        error = deleteUnitFiles();
    }
    if (error)
        qCDebug(lcLaunchAgent) << "putting the unit back:" << *error;
    if (manager == Manager::reachable)
        systemctlIgnoringFailure({QStringLiteral("daemon-reload")});
}

} // namespace

QString LaunchdService::unitFilePath() {
    return unitFolder() + QLatin1Char('/') + QLatin1String(kUnitName);
}

bool LaunchdService::isEnabled() {
    return QFileInfo::exists(unitFilePath()) && QFileInfo::exists(enablementLinkPath());
}

LaunchAgentOutcome LaunchdService::install(const QString& binaryPath, bool reload) {
    using Kind = LoginItemFailure::Kind;
    const QString executable = resolvedExecutablePath(binaryPath);
    if (!systemdAcceptsExecutablePath(executable))
        return installFailure(QStringLiteral("systemd does not accept an executable path with a quote, a "
                                             "backslash or a control character"),
                              {Kind::executablePathRefused, executable});
    const QString logs = logFolder();
    if (hasControlCharacter(logs))
        return installFailure(QStringLiteral("systemd does not accept a log path with a control character"),
                              {Kind::logPathRefused, logs});
    // A failed install leaves no folder of its own behind.
    QStringList made;
    const auto failed = [&made](LaunchAgentOutcome outcome) {
        removeEmptyFolders(made);
        return outcome;
    };
    for (const QString& folder : {unitFolder(), logs}) {
        if (auto error = createPrivateFolder(folder, made))
            return failed(installFailure(
                QStringLiteral("could not create the folder %1: %2").arg(error->path, error->detail),
                *error));
    }
    const std::variant<EarlierUnit, QString> keeping = keepEarlierUnit();
    if (const QString* reason = std::get_if<QString>(&keeping))
        return failed(installFailure(*reason, {Kind::unitNotWritten, unitFilePath(), *reason}));
    const EarlierUnit before = std::get<EarlierUnit>(keeping);
    const QByteArray text = unitText(executable, logs).toUtf8();
    if (auto error = writeFileAtomicallyWithReason(unitFilePath(), text)) {
        if (before == EarlierUnit::kept)
            deleteFile(keptUnitPath());
        return failed(installFailure(error->message, {Kind::unitNotWritten, unitFilePath(), error->reason}));
    }

    const QString unit = QLatin1String(kUnitName);
    if (reload)
        systemctlIgnoringFailure({QStringLiteral("stop"), unit});
    // A reload fails where no service manager of this user answers: no systemd user session runs.
    const QStringList reloading{QStringLiteral("daemon-reload")};
    if (auto said = systemctlStep(reloading)) {
        putUnitBack(before, Manager::unreachable);
        return failed(
            installFailure(QStringLiteral("%1 (%2)").arg(noUserSessionText, stepFailure(reloading, *said)),
                           {Kind::noUserSession, {}, *said}));
    }
    const QStringList starting{QStringLiteral("enable"), QStringLiteral("--now"), unit};
    if (auto said = systemctlStep(starting)) {
        putUnitBack(before, Manager::reachable);
        return failed(installFailure(stepFailure(starting, *said), {Kind::serviceNotStarted, {}, *said}));
    }
    LaunchAgentOutcome outcome{{QStringLiteral("Installed and started service: ") + QLatin1String(kLabel)}};
    // A unit the user edited (or another one altogether) is not lost: it stays beside the new one.
    if (before == EarlierUnit::kept) {
        QFile earlier(keptUnitPath());
        if (earlier.open(QIODevice::ReadOnly) && isOwnUnit(earlier.readAll())) {
            deleteFile(keptUnitPath());
        } else {
            const bool renamed = ::rename(QFile::encodeName(keptUnitPath()).constData(),
                                          QFile::encodeName(editedUnitPath()).constData()) == 0;
            outcome.lines << QStringLiteral(
                                 "Kept the unit file you had, which differs from the new one, as ") +
                                 (renamed ? editedUnitPath() : keptUnitPath());
        }
    }
    outcome.lines << QStringLiteral("Service log: ") + logs + QStringLiteral("/velto.out");
    return outcome;
}

LaunchAgentOutcome LaunchdService::uninstall() {
    const bool installed = QFileInfo::exists(unitFilePath()) || QFileInfo(enablementLinkPath()).isSymLink();
    systemctlIgnoringFailure({QStringLiteral("disable"), QStringLiteral("--now"), QLatin1String(kUnitName)});
    const auto error = deleteUnitFiles();
    systemctlIgnoringFailure({QStringLiteral("daemon-reload")});
    if (error)
        return failure(QStringLiteral("uninstall"), *error);
    // Nothing was there to uninstall: saying it was would contradict the line that follows.
    if (!installed)
        return {{QStringLiteral("Nothing to remove: the service was not installed.")}};
    return {{QStringLiteral("Uninstalled service: ") + QLatin1String(kLabel)}};
}

void LaunchdService::removeForNextLogin() {
    if (auto error = deleteUnitFiles())
        qCDebug(lcLaunchAgent) << "removing the unit:" << *error;
    // Lets a manager that outlives the session forget the enablement; a reload stops no running service.
    systemctlIgnoringFailure({QStringLiteral("daemon-reload")});
}

} // namespace velto
