#pragma once

#include "base/subscription.h"
#include "platform/desktop_application_index.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velto {

class ChildRunner;
class FocusedApplication;
struct DesktopRole;

// Where an application target of the leader menu leads.
struct AppLocation {
    enum class Kind {
        // An installed application, by its desktop entry.
        application,
        // An executable file, run as it is.
        program,
        // Any other file or folder, opened with the desktop's default application for it.
        document,
    };
    Kind kind;
    // The entry of an application.
    DesktopApplication application = {};
    // The file of a program or document.
    QString path = {};
};

// Opens the applications of the leader menu's commands: raises an application that has a window open, else
// starts it from its desktop entry, detached; runs programs and opens documents. Main thread only.
class AppOpener final {
public:
    struct Services {
        DesktopApplicationIndex& index;
        FocusedApplication& applications;
        const ChildRunner& runner;
        // Receives the line of a target that leads nowhere.
        std::function<void(const QString& line)> print;
        // Where programs named without a folder are looked for: the absolute directories of this PATH value.
        QString pathVariable;
        // Shows the user, on the screen, why a target opened nothing.
        std::function<void(const QString& message)> tell = [](const QString&) {};
        // The desktops whose own applications a role leads to first ($XDG_CURRENT_DESKTOP).
        QStringList desktops = {};
    };

    explicit AppOpener(Services services);

    // Where `target` leads, first match wins: nothing for blank text; a word or place of a desktop role
    // (desktopRoleOf(): "defaultBrowser", "terminal", "/System/Applications/Calendar.app") the desktop's
    // default application of its type, else its application of the role's category, the desktop's own first
    // (the settings: only the running desktop's own settings program);
    // a path ("/…" or "~…") that exists the desktop entry, program or document it
    // names, a missing one ending in "Name.app" the application named Name ("Finder" the handler of
    // folders); an application identifier the entry of its desktop-file id; else the application whose name
    // is the text without ".app".
    std::optional<AppLocation> resolveAppURL(const QString& target);
    // Returns before the application has started. Until the index has read the desktop entries, as right
    // after the agent's start, the target is opened once it has.
    void open(const QString& target);

private:
    const DesktopApplication* defaultHandler(const QString& mimeType);
    const DesktopApplication* applicationFor(const DesktopRole& role);
    // The application of the running desktop for a role that only the desktop's own fills; null on a
    // desktop without one.
    const DesktopApplication* desktopsOwn(const DesktopRole& role);
    // The line on standard output and the message on the screen of a target that opened nothing.
    void fail(const QString& line, const QString& message);
    std::optional<AppLocation> resolvePath(const QString& path);
    void launch(const DesktopApplication& application);
    void start(const QString& program, const QStringList& arguments);

    Services services_;
    // The targets asked for before the index's first reading, in order.
    QStringList waiting_;
    Subscription read_;
};

} // namespace velto
