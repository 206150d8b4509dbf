// The leader menu's application targets over desktop entries in temporary XDG folders, with the desktop's
// default handlers and the started programs recorded: where each target leads, the line of one that leads
// nowhere, raising a running application, and starting one from its entry.
#include "velto/leader/app_opener.h"

#include "support/fake_child_runner.h"
#include "support/fake_focused_application.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

class AppOpenerTest : public ::testing::Test {
protected:
    AppOpenerTest() {
        const auto entry = [this](const QString& name, const QByteArray& body) {
            home.write("system/applications/" + name, "[Desktop Entry]\nType=Application\n" + body);
        };
        entry("org.example.Web.desktop", "Name=Web\nExec=web %u\n");
        entry("org.example.Files.desktop", "Name=Files\nExec=files %U\n");
        entry("org.example.BrowserApp.desktop", "Name=Browser\nExec=browser-app\n");
        entry("org.example.Calendar.desktop", "Name=Calendar\nExec=calendar --new-window %F\n");
        entry("org.example.Editor.desktop", "Name=Editor\nExec=\"editor\" --title \"My Editor\" %f\n"
                                            "StartupWMClass=EditorWindow\n");
        entry("com.mitchellh.ghostty.desktop", "Name=Ghostty\nExec=ghostty\n");
        entry("helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true\n");
        entry("gone.desktop", "Name=Gone\nExec=gone\nHidden=true\n");
        home.write("custom.desktop", "[Desktop Entry]\nType=Application\nName=Custom\nExec=custom\n");
        home.write("notes.txt", "notes");
        for (const char* program : {"xdg-mime", "xdg-open", "calendar", "editor"})
            home.write(QStringLiteral("bin/") + program, {});
        QFile(home.file("bin/calendar")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/editor")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/xdg-mime")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        QFile(home.file("bin/xdg-open")).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        script = home.writeScript("true");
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

    test::TempHome home;
    test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8()};
    test::FakeChildRunner runner;
    test::FakeFocusedApplication applications;
    DesktopApplicationIndex index;
    QStringList lines;
    QString script;
    AppOpener opener{{.index = index,
                      .applications = applications,
                      .runner = runner,
                      .print = [this](const QString& line) { lines << line; },
                      .pathVariable = home.file(QStringLiteral("bin"))}};
};

TEST_F(AppOpenerTest, TargetsLeadToApplicationsProgramsAndDocuments) {
    struct Case {
        QString target;
        QString leadsTo;
    };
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
    opener.open(QStringLiteral(" /Applications/Missing.app"));
    EXPECT_EQ(
        lines,
        QStringList{"Leader open app failed: could not locate application for ' /Applications/Missing.app'"});
    EXPECT_TRUE(runner.starts().empty());
}

TEST_F(AppOpenerTest, ApplicationStartsFromItsEntryUnlessAWindowOfItIsOpen) {
    opener.open(QStringLiteral("Calendar"));
    opener.open(QStringLiteral("~/notes.txt"));
    const std::vector<ChildProcess> starts = runner.starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].program, home.file("bin/calendar"));
    EXPECT_EQ(starts[0].arguments, QStringList{"--new-window"});
    EXPECT_EQ(starts[1].program, home.file("bin/xdg-open"));
    EXPECT_EQ(starts[1].arguments, QStringList{home.file("notes.txt")});

    // Running, by its entry's id or by the window class the entry names: raised, not started again.
    applications.running = {{1, QStringLiteral("org.example.Calendar"), {}},
                            {2, QStringLiteral("EditorWindow"), {}}};
    opener.open(QStringLiteral("Calendar"));
    opener.open(QStringLiteral("Editor"));
    EXPECT_EQ(applications.broughtToFront, (QStringList{"org.example.Calendar", "EditorWindow"}));
    EXPECT_EQ(runner.starts().size(), 2u);

    // Not running: started with its quoted arguments.
    applications.running.clear();
    opener.open(QStringLiteral("Editor"));
    ASSERT_EQ(runner.starts().size(), 3u);
    EXPECT_EQ(runner.starts()[2].program, home.file("bin/editor"));
    EXPECT_EQ(runner.starts()[2].arguments, (QStringList{"--title", "My Editor"}));
    EXPECT_TRUE(lines.isEmpty());
}

} // namespace
} // namespace velto
