/*
 * Turns the text of a leader binding into something to open and opens it. A target goes through
 * open, which holds it back until the desktop index has been read, then through resolveAppURL,
 * which tries roles, paths, desktop file ids and names in that order. The result is an
 * application, a program or a document. An application that is already running is brought to the
 * front; otherwise all three kinds end in start, which finds the executable and launches it
 * detached. Failures on the way go through fail, as a log line and a message.
 */
#include "velto/leader/app_opener.h"

#include "base/child_process.h"
#include "base/executable_search.h"
#include "platform/application_ids.h"
#include "platform/focused_application.h"
#include "velto/leader/desktop_roles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

namespace velto {
namespace {

// Copies the entry out of the index, so the location does not depend on the pointer. Null becomes
// nullopt, which lets callers pass a lookup's result straight in.
std::optional<AppLocation> applicationAt(const DesktopApplication* application) {
    if (!application)
        return std::nullopt;
    return AppLocation{.kind = AppLocation::Kind::application, .application = *application};
}

// A leading "~" as the home folder.
QString expandedHome(const QString& path) {
    // "~/bin/x" keeps its slash and becomes the home path plus "/bin/x". A form such as "~name/x"
    // is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// The application identifiers a running application of this entry reports.
QStringList runningIdsOf(const DesktopApplication& application) {
    // Asked twice, since a running application may be known by its desktop file id or by its
    // window class. The list may be empty, and launch then finds no match and starts the
    // application.
    QStringList ids;
    if (std::optional<QString> id = applicationIdFor({application.id, {}, {}}))
        ids << *id;
    const QString& windowClass = application.entry.startupWMClass;
    if (std::optional<QString> id = applicationIdFor({{}, windowClass, windowClass}))
        ids << *id;
    return ids;
}

// How a message names what `target` was to open: a role by its description, an application of another
// desktop's folders by its name, anything else as written.
QString described(const QString& target) {
    // "/Applications/Notes.app" gives "Notes": the folders go first, then the four characters of
    // the suffix.
    const QString text = target.trimmed();
    if (const DesktopRole* role = desktopRoleOf(text))
        return QString::fromLatin1(role->described);
    const QString name = QFileInfo(text).fileName();
    if (name.endsWith(QLatin1String(".app")))
        return name.chopped(4);
    return text;
}

} // namespace

AppOpener::AppOpener(Services services)
    : services_(std::move(services)) {
}

// The order matters: a role wins over a path or name of the same text. A role without an
// application ends the search unless it is written as an absolute path, which may still match
// further down.
std::optional<AppLocation> AppOpener::resolveAppURL(const QString& target) {
    const QString text = target.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (const DesktopRole* role = desktopRoleOf(text)) {
        if (const DesktopApplication* application = applicationFor(*role))
            return applicationAt(application);
        // A place of another desktop may still name an application by its name.
        if (!text.startsWith(QLatin1Char('/')))
            return std::nullopt;
    }
    // A path that leads nowhere is not final: the text is still tried as an id and as a name
    // below.
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('~'))) {
        if (std::optional<AppLocation> location = resolvePath(text))
            return location;
    }
    for (const QString& id : desktopFileIdsFor(text)) {
        if (const DesktopApplication* application = services_.index.byId(id))
            return applicationAt(application);
    }
    QString name = text;
    if (name.endsWith(QLatin1String(".app")))
        name.chop(4);
    return applicationAt(services_.index.byName(name));
}

void AppOpener::open(const QString& target) {
    if (!services_.index.isRead()) {
        // Targets wait in the order they were asked for, and one registration serves them all.
        waiting_ << target;
        if (!read_)
            read_ = services_.index.onRead([this] {
                // The registration and the list are both cleared before the targets are opened
                // again, so a target that had to wait once more would register anew and join a
                // fresh list, not the one being walked.
                read_.reset();
                for (const QString& waiting : std::exchange(waiting_, {}))
                    open(waiting);
            });
        return;
    }
    const std::optional<AppLocation> location = resolveAppURL(target);
    if (!location) {
        // The log line keeps the target as written, while the message names it in readable form.
        fail(QStringLiteral("Leader open app failed: could not locate application for '") + target +
                 QLatin1Char('\''),
             QStringLiteral("Could not find %1").arg(described(target)));
        return;
    }
    switch (location->kind) {
    case AppLocation::Kind::application:
        launch(location->application);
        return;
    case AppLocation::Kind::program:
        start(location->path, {});
        return;
    case AppLocation::Kind::document:
        start(QStringLiteral("xdg-open"), {location->path});
        return;
    }
}

// Asks xdg-mime for the default application of a type and looks its answer up in the index. Null
// covers a missing tool, a failed run, an answer that is no desktop file, and an id the index does
// not have.
const DesktopApplication* AppOpener::defaultHandler(const QString& mimeType) {
    const std::optional<QString> tool = findExecutable(QStringLiteral("xdg-mime"), services_.pathVariable);
    if (!tool)
        return nullptr;
    const ChildResult answer = services_.runner.run(
        {.program = *tool, .arguments = {"query", "default", mimeType}, .limit = std::chrono::seconds(2)});
    if (!answer)
        return nullptr;
    QString id = QString::fromUtf8(answer.value()).trimmed();
    if (!id.endsWith(QLatin1String(".desktop")))
        return nullptr;
    // Drops ".desktop", eight characters: "org.example.Files.desktop" is looked up as
    // "org.example.Files".
    id.chop(8);
    return services_.index.byId(id);
}

std::optional<AppLocation> AppOpener::resolvePath(const QString& path) {
    const QFileInfo file(expandedHome(path));
    if (file.exists()) {
        // A desktop file is read from where it lies, so it need not be in the index. One that is
        // hidden or describes no application gives nullopt, and does not open as a document.
        if (file.isFile() && file.suffix() == QLatin1String("desktop")) {
            std::optional<DesktopFile> entry = readDesktopFile(file.filePath());
            if (!entry || !entry->isApplication || entry->hidden)
                return std::nullopt;
            return AppLocation{.kind = AppLocation::Kind::application,
                               .application = {file.completeBaseName(), file.filePath(), std::move(*entry)}};
        }
        // Must come before the document case, which takes whatever else exists.
        if (isExecutableFile(file.filePath()))
            return AppLocation{.kind = AppLocation::Kind::program, .path = file.filePath()};
        return AppLocation{.kind = AppLocation::Kind::document, .path = file.filePath()};
    }
    // The application folders of another desktop: "/Applications/Name.app" stands for the application Name.
    if (!file.fileName().endsWith(QLatin1String(".app")))
        return std::nullopt;
    // Just the file name counts here, not the folder it is said to be in. Finder stands for
    // whatever handles folders on this desktop, so it is found by type and not by name.
    const QString name = file.fileName().chopped(4);
    if (name == QLatin1String("Finder"))
        return applicationAt(defaultHandler(QStringLiteral("inode/directory")));
    return applicationAt(services_.index.byName(name));
}

// Looks for a running instance first, so that opening an application twice returns to it. The
// first match ends the search.
void AppOpener::launch(const DesktopApplication& application) {
    const QStringList runningIds = runningIdsOf(application);
    for (const ApplicationTarget& running : services_.applications.runningApplications()) {
        if (running.bundleId && runningIds.contains(*running.bundleId)) {
            services_.applications.bringToFront(*running.bundleId);
            return;
        }
    }
    std::optional<QStringList> arguments = execArguments(application.entry.exec);
    if (!arguments) {
        fail(QStringLiteral("Leader open app failed: %1 has no command to run").arg(application.path),
             QStringLiteral("%1 has no command to run").arg(application.entry.name));
        return;
    }
    // The first word of the command is the program, the rest its arguments.
    const QString program = arguments->takeFirst();
    start(program, *arguments);
}

void AppOpener::start(const QString& program, const QStringList& arguments) {
    // An absolute path is used as given; a bare name such as "xdg-open" is searched for in the
    // path variable.
    const std::optional<QString> path = QDir::isAbsolutePath(program)
                                            ? std::optional<QString>(program)
                                            : findExecutable(program, services_.pathVariable);
    if (!path) {
        fail(QStringLiteral("Leader open app failed: cannot find %1").arg(program),
             QStringLiteral("Could not find %1").arg(program));
        return;
    }
    const DetachedResult started = services_.runner.start({.program = *path, .arguments = arguments});
    if (!started)
        fail(QStringLiteral("Leader open app failed: ") + started.failure().message,
             QStringLiteral("Could not start %1").arg(QFileInfo(*path).fileName()));
}

// The user's default for the role's type comes first. Failing that, a role with a category is
// looked up among the applications of that category, and one without falls back to its list of
// known ids.
const DesktopApplication* AppOpener::applicationFor(const DesktopRole& role) {
    if (role.mimeType) {
        if (const DesktopApplication* handler = defaultHandler(QString::fromLatin1(role.mimeType)))
            return handler;
    }
    if (!role.category)
        return desktopsOwn(role);
    const std::vector<const DesktopApplication*> candidates =
        services_.index.inCategory(QString::fromLatin1(role.category), services_.desktops);
    // The desktop's own: an entry that only its menus show, or that counts itself among its applications.
    const auto own = std::find_if(candidates.cbegin(), candidates.cend(), [this](const DesktopApplication* application) {
        for (const QString& desktop : services_.desktops) {
            if (application->entry.onlyShowIn.contains(desktop, Qt::CaseInsensitive) ||
                application->entry.categories.contains(desktop, Qt::CaseInsensitive))
                return true;
        }
        return false;
    });
    if (own != candidates.cend())
        return *own;
    // With no entry of the desktop's own, the first candidate in the index's order is taken.
    return candidates.empty() ? nullptr : candidates.front();
}

const DesktopApplication* AppOpener::desktopsOwn(const DesktopRole& role) {
    // The outer loop runs over the session's desktops, so their order decides before the order of
    // the role's list. Within one desktop, the first id found in the index wins.
    for (const QString& desktop : services_.desktops) {
        for (const DesktopOwnApplication& own : role.own) {
            if (desktop.compare(QLatin1String(own.desktop), Qt::CaseInsensitive) != 0)
                continue;
            for (const char* id : own.ids) {
                if (const DesktopApplication* application = services_.index.byId(QString::fromLatin1(id)))
                    return application;
            }
        }
    }
    return nullptr;
}

void AppOpener::fail(const QString& line, const QString& message) {
    services_.print(line);
    services_.tell(message);
}

} // namespace velto
