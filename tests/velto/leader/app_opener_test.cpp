// The leader menu's application targets over desktop entries in temporary XDG folders, with the desktop's
// default handlers and the started programs recorded: where each target leads, the line of one that leads
// nowhere, raising a running application, and starting one from its entry.
#include "velto/leader/app_opener.h"

#include "support/fake_child_runner.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/temp_home.h"
#include "velto/leader/desktop_roles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace velto {
namespace {

// Members are built before the constructor body runs, so the index exists before any entry file
// does. This works because the inline executor does the reading when a look-up asks for it, by
// which time the folders are filled.
class AppOpenerTest : public ::testing::Test {
protected:
    AppOpenerTest() {
        // Writes one entry under the folder that XDG_DATA_DIRS points to. The file name without
        // ".desktop" is the id the tests expect back, so "org.example.Web.desktop" is found as
        // "org.example.Web".
        const auto entry = [this](const QString& name, const QByteArray& body) {
            home.write("system/applications/" + name, "[Desktop Entry]\nType=Application\n" + body);
        };
        // Web and Files are what the fake default-handler answers below name, so generic targets
        // such as "defaultBrowser" can lead to them.
        entry("org.example.Web.desktop", "Name=Web\nExec=web %u\n");
        entry("org.example.Files.desktop", "Name=Files\nExec=files %U\n");
        // Its name differs only in case from the generic target "browser". The pair checks that
        // "Browser" finds this entry by name while "browser" still goes to the default handler.
        entry("org.example.BrowserApp.desktop", "Name=Browser\nExec=browser-app\n");
        entry("org.example.Calendar.desktop", "Name=Calendar\nExec=calendar --new-window %F\n");
        // The quoted Exec checks that "My Editor" stays one argument, and StartupWMClass gives the
        // window a name that differs from the entry's id.
        entry("org.example.Editor.desktop", "Name=Editor\nExec=\"editor\" --title \"My Editor\" %f\n"
                                            "StartupWMClass=EditorWindow\n");
        entry("com.mitchellh.ghostty.desktop", "Name=Ghostty\nExec=ghostty\n");
        // NoDisplay hides an entry from look-up by name but not by id: "helper" resolves, "Helper"
        // does not. Hidden in the next entry removes it for both.
        entry("helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true\n");
        entry("gone.desktop", "Name=Gone\nExec=gone\nHidden=true\n");
        // Lies outside the applications folder, so the tests reach it by its path,
        // "~/custom.desktop", and not through the index.
        home.write("custom.desktop", "[Desktop Entry]\nType=Application\nName=Custom\nExec=custom\n");
        home.write("notes.txt", "notes");
        // Empty files are enough, because the fake runner records starts instead of running
        // anything.
        for (const char* program : {"xdg-mime", "xdg-open", "calendar", "editor"})
            home.write(QStringLiteral("bin/") + program, {});
        // The execute bit is what lets an empty file count as a program when a command is looked
        // up in the bin folder.
        QFile(home.file("bin/calendar")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/editor")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/xdg-mime")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/xdg-open")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        script = home.writeScript("true");
        // Plays xdg-mime for the two queries that have a default here. The answers end in a
        // newline as the real tool's output does, so the id has to be trimmed before it is looked
        // up. Any other query fails, which stands for having no handler.
        runner.answer = [](const ChildProcess& child) -> ChildResult {
            if (child.arguments == QStringList{"query", "default", "x-scheme-handler/https"})
                return QByteArray("org.example.Web.desktop\n");
            if (child.arguments == QStringList{"query", "default", "inode/directory"})
                return QByteArray("org.example.Files.desktop\n");
            return Failure<ChildFailure>{ChildFailure::failed, "no handler"};
        };
    }

    // The id of the application `target` leads to, "program …" or "document …" for a file; "-" for none.
    QString resolved(const QString& target) {
        const std::optional<AppLocation> location = opener.resolveAppURL(target);
        if (!location)
            return QStringLiteral("-");
        // The prefixes keep the kinds apart, so a script wrongly taken for a document fails the
        // comparison even though the path is the same. A kind without a case would give an empty
        // string, which no row expects.
        switch (location->kind) {
        case AppLocation::Kind::application:
            return location->application.id;
        case AppLocation::Kind::program:
            return "program " + location->path;
        case AppLocation::Kind::document:
            return "document " + location->path;
        }
        return {};
    }

    // The order of the members matters: the environment needs the folder's path, the index needs
    // the executor, and the opener refers to the index, runner and applications. Destruction runs
    // in reverse, so the opener goes before what it refers to.
    test::TempHome home;
    test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8()};
    test::FakeChildRunner runner;
    test::FakeFocusedApplication applications;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    DesktopApplicationIndex index{executor};
    QStringList lines;
    QString script;
    AppOpener opener{{.index = index,
                      .applications = applications,
                      .runner = runner,
                      .print = [this](const QString& line) { lines << line; },
                      .pathVariable = home.file(QStringLiteral("bin"))}};
};

// Covers each way a target can be written: a name, an id, a generic word, another desktop's ".app"
// path, an entry file, a script and a plain file. Blank targets and missing files must resolve to
// nothing.
TEST_F(AppOpenerTest, TargetsLeadToApplicationsProgramsAndDocuments) {
    struct Case {
        QString target;
        QString leadsTo;
    };
    // Surrounding white space is ignored, and a ".app" path counts by its last part:
    // "/Applications/Calendar.app" leads to the entry named "Calendar". Finder is the exception,
    // as it leads to the default handler for folders.
    const Case cases[] = {
        {"  Calendar \n", "org.example.Calendar"},
        {"Calendar.app", "org.example.Calendar"},
        {"/Applications/Calendar.app", "org.example.Calendar"},
        {"/System/Library/CoreServices/Finder.app", "org.example.Files"},
        {"defaultBrowser", "org.example.Web"},
        {"browser", "org.example.Web"},
        {"Browser", "org.example.BrowserApp"},
        {"org.example.Editor", "org.example.Editor"},
        {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
        {"/Applications/Ghostty.app", "com.mitchellh.ghostty"},
        {"helper", "helper"},
        {"Helper", "-"},
        {"gone", "-"},
        {"Gone", "-"},
        {"~/custom.desktop", "custom"},
        {script, "program " + script},
        {"~/notes.txt", "document " + home.file("notes.txt")},
        {"~/missing.txt", "-"},
        {"/Applications/Missing.app", "-"},
        {"   ", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(resolved(c.target), c.leadsTo);
    }
}

TEST_F(AppOpenerTest, TargetThatLeadsNowhereGetsOneLineWithTheTargetAsWritten) {
    // The leading space is dropped for the look-up but must survive in the message, which quotes
    // the target exactly as configured.
    opener.open(QStringLiteral(" /Applications/Missing.app"));
    EXPECT_EQ(
        lines,
        QStringList{"Leader open app failed: could not locate application for ' /Applications/Missing.app'"});
    EXPECT_TRUE(runner.starts().empty());
}

TEST_F(AppOpenerTest, ApplicationStartsFromItsEntryUnlessAWindowOfItIsOpen) {
    // No application is running yet, so this has to start the program instead of raising a window.
    opener.open(QStringLiteral("Calendar"));
    opener.open(QStringLiteral("~/notes.txt"));
    // A copy, so the starts recorded later in the test do not change what is checked here.
    const std::vector<ChildProcess> starts = runner.starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program, home.file("bin/calendar"));
    // The entry's "%F" stands for files to open. None are given, so the placeholder disappears and
    // must not be passed on as an empty or literal argument.
    EXPECT_EQ(starts[0].arguments, QStringList{"--new-window"});
    EXPECT_EQ(starts[1].program, home.file("bin/xdg-open"));
    // A document goes to xdg-open with "~" already expanded, since no shell is involved that would
    // do it.
    EXPECT_EQ(starts[1].arguments, QStringList{home.file("notes.txt")});

    // Running, by its entry's id or by the window class the entry names: raised, not started again.
    applications.running = {{1, QStringLiteral("org.example.Calendar"), {}},
                            {2, QStringLiteral("EditorWindow"), {}}};
    opener.open(QStringLiteral("Calendar"));
    opener.open(QStringLiteral("Editor"));
    // The Editor is raised under the id of its running window, "EditorWindow", and not under its
    // entry's id, because that is the name the window is known by.
    EXPECT_EQ(applications.broughtToFront, (QStringList{"org.example.Calendar", "EditorWindow"}));
    EXPECT_EQ(runner.starts().size(), 2u);

    // Not running: started with its quoted arguments.
    applications.running.clear();
    opener.open(QStringLiteral("Editor"));
    ASSERT_EQ(runner.starts().size(), 3u);
    EXPECT_EQ(runner.starts()[2].program, home.file("bin/editor"));
    // The quotes group the words and are then removed: `--title "My Editor" %f` becomes two
    // arguments, and "%f" vanishes for want of a file.
    EXPECT_EQ(runner.starts()[2].arguments, (QStringList{"--title", "My Editor"}));
    EXPECT_TRUE(lines.isEmpty());
}

// Right after the start the entries are still being read: what is opened meanwhile opens once they are, in
// order, rather than being reported as not found.
TEST_F(AppOpenerTest, TargetsOpenedBeforeTheEntriesAreReadOpenOnceTheyAre) {
    // Without the inline mode the executor keeps its work until runPending(), which holds the
    // index in its unread state for as long as the test needs.
    test::FakeExecutor held;
    DesktopApplicationIndex unread(held);
    AppOpener early{{.index = unread,
                     .applications = applications,
                     .runner = runner,
                     .print = [this](const QString& line) { lines << line; },
                     .pathVariable = home.file(QStringLiteral("bin"))}};
    early.open(QStringLiteral("Calendar"));
    early.open(QStringLiteral("Editor"));
    // Both applications are installed, so an empty list here shows that the requests are waiting.
    EXPECT_TRUE(runner.starts().empty());
    // Reads the entries and then lets the waiting requests through, Calendar before Editor.
    held.runPending();
    const std::vector<ChildProcess> starts = runner.starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program, home.file("bin/calendar"));
    EXPECT_EQ(starts[1].program, home.file("bin/editor"));
    // Fails if either early request was answered with "could not locate" before the entries were
    // known.
    EXPECT_TRUE(lines.isEmpty());
}

// The application commands of the built-in tree on a desktop that has an application of each kind, and on one
// that has none: each opens the desktop's own application, or says on the screen why it opened nothing. Files
// written with the places another desktop keeps these applications open the same ones.
class DesktopRolesTest : public ::testing::Test {
protected:
    DesktopRolesTest() {
        const auto entry = [this](const QString& name, const QByteArray& body) {
            home.write("desktop/applications/" + name, "[Desktop Entry]\nType=Application\n" + body);
        };
        // Three terminals compete. Console wins over XTerm because its categories name the running
        // desktop, "Example", and Other Terminal is ruled out because OnlyShowIn names a desktop
        // that is not running.
        entry("xterm.desktop", "Name=XTerm\nExec=xterm\nCategories=System;TerminalEmulator;\n");
        entry("org.example.Console.desktop", "Name=Console\nExec=console\nCategories=GTK;Example;System;TerminalEmulator;\n");
        entry("org.other.Terminal.desktop", "Name=Other Terminal\nExec=other-terminal\nOnlyShowIn=Other;\n"
                                            "Categories=System;TerminalEmulator;\n");
        entry("org.example.Files.desktop", "Name=Files\nExec=files %U\nCategories=System;FileManager;\n");
        // A tool of another program's settings that the desktop's menus file under Settings.
        entry("org.example.Settings.desktop", "Name=Settings\nExec=example-settings\nCategories=Example;Settings;\n");
        // This one must win although the entry above carries "Example", the first of the running
        // desktops. A matching category is therefore not enough to make something the desktop's
        // settings program.
        entry("org.gnome.Settings.desktop", "Name=Settings\nExec=gnome-control-center\nCategories=GNOME;Settings;\n");
        // Has the Settings category too, but NoDisplay keeps it from being chosen.
        entry("org.example.Settings.Panel.desktop", "Name=Panel\nExec=panel\nNoDisplay=true\nCategories=Settings;\n");
        entry("org.example.Calendar.desktop", "Name=Calendar\nExec=calendar\nCategories=Office;Calendar;\n");
        // The runner below knows no handler for https, so this browser has to be found through its
        // WebBrowser category.
        entry("org.example.Web.desktop", "Name=Web\nExec=web %u\nCategories=Network;WebBrowser;\n");
        home.write("bin/xdg-mime", {});
        QFile(home.file("bin/xdg-mime")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        for (const char* program : {"xterm", "console", "other-terminal", "files", "example-settings",
                                    "gnome-control-center", "calendar", "web"}) {
            home.write(QStringLiteral("bin/") + program, {});
            QFile(home.file(QStringLiteral("bin/") + program)).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        // Only folders have a default handler here. The other kinds must be found from the
        // entries' categories.
        runner.answer = [](const ChildProcess& child) -> ChildResult {
            if (child.arguments == QStringList{"query", "default", "inode/directory"})
                return QByteArray("org.example.Files.desktop\n");
            return Failure<ChildFailure>{ChildFailure::failed, "no handler"};
        };
    }

    // Every application command of the built-in tree, by the keys that lead to it.
    static std::vector<std::pair<QString, QString>> defaultApplicationCommands() {
        std::vector<std::pair<QString, QString>> found;
        // A std::function, because the lambda calls itself by name to go down into submenus.
        const std::function<void(const std::vector<LeaderCommand>&, const QString&)> walk =
            [&](const std::vector<LeaderCommand>& commands, const QString& keys) {
                for (const LeaderCommand& command : commands) {
                    // The keys pressed so far are put in front: "f" at the top gives "f", while
                    // the submenu under "o" passes "o " down and its "f" gives "o f".
                    if (const auto* app = std::get_if<LeaderAction::App>(&command.action.value))
                        found.emplace_back(keys + command.key, app->target);
                    if (const auto* menu = std::get_if<LeaderAction::Submenu>(&command.action.value))
                        walk(menu->items, keys + command.key + u' ');
                }
            };
        walk(LeaderConfig::defaultCommands(), QString());
        return found;
    }

    // What opening `target` did: the program started, else the message shown.
    QString opened(const QString& target) {
        // The runner keeps its starts across calls, so a new one shows only as growth of the list.
        // The messages are cleared instead.
        const std::size_t before = runner.starts().size();
        told.clear();
        opener.open(target);
        if (runner.starts().size() > before)
            return QFileInfo(runner.starts().back().program).fileName();
        // Joining with "|" makes a second message visible: two would not equal the single one a
        // row expects. "nothing" marks a command that failed silently.
        return told.isEmpty() ? QStringLiteral("nothing") : QStringLiteral("told: ") + told.join(u'|');
    }

    test::TempHome home;
    test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("desktop")).toUtf8()};
    test::FakeChildRunner runner;
    test::FakeFocusedApplication applications;
    // Read inline: each look-up answers from the folders as they are, which the test removes between two.
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    DesktopApplicationIndex index{executor};
    QStringList told;
    // "Example" comes before "GNOME", as in a desktop derived from another one, and the order
    // counts when entries compete.
    AppOpener opener{{.index = index,
                      .applications = applications,
                      .runner = runner,
                      .print = [](const QString&) {},
                      .pathVariable = home.file(QStringLiteral("bin")),
                      .tell = [this](const QString& message) { told << message; },
                      .desktops = {QStringLiteral("Example"), QStringLiteral("GNOME")}}};
};

TEST_F(DesktopRolesTest, EveryBuiltInApplicationCommandOpensTheDesktopsOwnOrSaysWhy) {
    const std::map<QString, std::pair<QString, QString>> expected{
        // keys: {on a desktop with each kind, on a desktop without}
        {"b", {"web", "told: Could not find a web browser"}},
        {"f", {"files", "told: Could not find a file manager"}},
        {"t", {"console", "told: Could not find a terminal"}},
        {"o f", {"files", "told: Could not find a file manager"}},
        {"o b", {"web", "told: Could not find a web browser"}},
        {"o t", {"console", "told: Could not find a terminal"}},
        {"o s", {"gnome-control-center", "told: Could not find the desktop's settings program"}},
        {"o c", {"calendar", "told: Could not find a calendar"}},
    };
    const auto commands = defaultApplicationCommands();
    // Together with the check of each key below, this makes an application command added to the
    // built-in tree fail until a row for it exists here.
    ASSERT_EQ(commands.size(), expected.size());
    for (const auto& [keys, target] : commands) {
        SCOPED_TRACE((keys + " " + target).toStdString());
        // Must stop the test, since at() throws for a key that is not in the map.
        ASSERT_TRUE(expected.contains(keys));
        EXPECT_TRUE(desktopRoleOf(target)) << "names the desktop's own application";
        EXPECT_EQ(opened(target), expected.at(keys).first);
    }
    // Nothing installed, no default handler.
    QDir(home.file(QStringLiteral("desktop"))).removeRecursively();
    // The default handler has to go too, or the folder query would still name the Files entry that
    // was just removed.
    runner.answer = [](const ChildProcess&) -> ChildResult {
        return Failure<ChildFailure>{ChildFailure::failed, "no handler"};
    };
    // The same opener and index are used again, so this also checks that no entry from the first
    // pass is remembered. The programs in bin remain, but without entries they do not count.
    for (const auto& [keys, target] : commands) {
        SCOPED_TRACE((keys + " " + target).toStdString());
        EXPECT_EQ(opened(target), expected.at(keys).second);
    }
}

TEST_F(DesktopRolesTest, FilesNamingAnotherDesktopsApplicationsOpenTheirCounterparts) {
    // Paths of the other desktop's own applications lead to the counterpart of the same kind.
    // Ghostty is a particular program, so when it is missing the message names it and no other
    // terminal is started in its place.
    const std::pair<const char*, const char*> cases[] = {
        {"/System/Library/CoreServices/Finder.app", "files"},
        {"/System/Applications/System Settings.app", "gnome-control-center"},
        {"/System/Applications/Calendar.app", "calendar"},
        {"/System/Applications/Utilities/Terminal.app", "console"},
        {"/Applications/Calendar.app", "calendar"},
        {"/Applications/Ghostty.app", "told: Could not find Ghostty"},
    };
    for (const auto& [target, leadsTo] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(opened(QString::fromUtf8(target)), QString::fromUtf8(leadsTo));
    }
}

TEST(DesktopSettingsTest, TheSettingsAreTheRunningDesktopsOwnSettingsProgram) {
    test::TempHome home;
    const test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("desktop")).toUtf8()};
    // Every desktop's settings program is installed, none of them filed under its desktop, and beside them an
    // input method's configuration tool, which the Settings category holds too.
    const std::pair<const char*, const char*> installed[] = {
        {"fcitx5-configtool", "Categories=Qt;Settings;"},
        {"org.gnome.Settings", "Categories=GTK;Settings;"},
        {"systemsettings", "Categories=Qt;Settings;"},
        {"xfce-settings-manager", "Categories=GTK;Settings;"},
        {"lxqt-config", "Categories=Qt;Settings;"},
        {"matecc", "Categories=GTK;Settings;"},
        {"cinnamon-settings", "Categories=GTK;Settings;"},
    };
    // Each id also serves as name and program. The Exec path is absolute, so the start can be
    // checked even though the opener below gets an empty search path.
    for (const auto& [id, categories] : installed) {
        home.write(QStringLiteral("desktop/applications/%1.desktop").arg(QLatin1String(id)),
                   QByteArray("[Desktop Entry]\nType=Application\nName=") + id + "\nExec=/bin/" + id + '\n' +
                       categories + '\n');
    }
    // A null second value means that no settings program fits. "Openbox" and the empty value must
    // end there although seven entries carry the Settings category, so nothing is picked merely
    // for being installed.
    const std::pair<const char*, const char*> cases[] = {
        // $XDG_CURRENT_DESKTOP: what "Open Apps › Settings" opens
        {"GNOME", "org.gnome.Settings"},
        {"ubuntu:GNOME", "org.gnome.Settings"},
        {"KDE", "systemsettings"},
        {"XFCE", "xfce-settings-manager"},
        {"LXQt", "lxqt-config"},
        {"MATE", "matecc"},
        {"X-Cinnamon", "cinnamon-settings"},
        {"Openbox", nullptr},
        {"", nullptr},
    };
    for (const auto& [desktop, expected] : cases) {
        SCOPED_TRACE(desktop);
        // Built anew for each desktop, so the recorded starts and messages begin empty and the
        // counts below hold for one case alone.
        test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
        DesktopApplicationIndex index{executor};
        test::FakeChildRunner runner;
        test::FakeFocusedApplication applications;
        QStringList told;
        // The desktop value is split at colons: "ubuntu:GNOME" gives two names, of which the
        // second one matches. Skipping empty parts turns "" into an empty list instead of a list
        // with one empty name.
        AppOpener opener{{.index = index,
                          .applications = applications,
                          .runner = runner,
                          .print = [](const QString&) {},
                          .pathVariable = {},
                          .tell = [&told](const QString& message) { told << message; },
                          .desktops = QString::fromLatin1(desktop).split(u':', Qt::SkipEmptyParts)}};
        opener.open(QStringLiteral("systemSettings"));
        if (expected) {
            // Asserted before front() is called, which is undefined on an empty list.
            ASSERT_EQ(runner.starts().size(), 1u);
            EXPECT_EQ(runner.starts().front().program, QStringLiteral("/bin/") + QLatin1String(expected));
            EXPECT_TRUE(told.isEmpty());
        } else {
            EXPECT_TRUE(runner.starts().empty());
            EXPECT_EQ(told, QStringList{"Could not find the desktop's settings program"});
        }
    }
}

} // namespace
} // namespace velto
