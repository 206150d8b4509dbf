// Desktop entries in temporary XDG folders: what a file says, how an Exec line splits, and the index of the
// applications by id and by name.
#include "platform/desktop_application_index.h"

#include "support/temp_home.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace velto {
namespace {

class DesktopEntriesTest : public ::testing::Test {
protected:
    void userEntry(const QString& name, const QByteArray& body) {
        home.write(".local/share/applications/" + name, body);
    }
    void systemEntry(const QString& name, const QByteArray& body) {
        home.write("system/applications/" + name, body);
    }
    static QByteArray application(const QByteArray& name, const QByteArray& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=run-" + name.toLower() + "\n" +
               more;
    }

    test::TempHome home;
    test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8()};
};

TEST_F(DesktopEntriesTest, ExecLinesSplitAsTheDesktopEntryRulesSay) {
    struct Case {
        const char* exec;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"editor %F", QStringList{"editor"}},
        {R"("/opt/My App/run" --name "a \"b\" \\ c" %u)",
         QStringList{"/opt/My App/run", "--name", R"(a "b" \ c)"}},
        {"app --file=%f  next", QStringList{"app", "--file=", "next"}},
        {"app 100%% \"\"", QStringList{"app", "100%", ""}},
        {"\tapp\t-x ", QStringList{"app", "-x"}},
        {"\"unterminated", std::nullopt},
        {"app %z", std::nullopt},
        {"app %", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec)), c.arguments);
    }
}

TEST_F(DesktopEntriesTest, FileKeysOfTheMainGroupWithEscapesAndTheNameInTheUsersLanguage) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    systemEntry("calendar.desktop",
                "# a comment\n[Desktop Entry]\nType=Application\nName=Calendar\n"
                "Name[de]=Kalender\nName[fr]=Calendrier\nIcon=cal\nStartupWMClass=CalWin\n"
                "Exec=sh -c \"echo \\\\\"hi\\\\\"\"\\sx\nNoDisplay=true\n"
                "[Desktop Action new]\nName=New Event\nExec=other\n");
    const std::optional<DesktopFile> file =
        readDesktopFile(home.file("system/applications/calendar.desktop"));
    QLocale::setDefault(previous);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "Calendar");
    EXPECT_EQ(file->localizedName, "Kalender");
    EXPECT_EQ(file->icon, "cal");
    EXPECT_EQ(file->startupWMClass, "CalWin");
    EXPECT_EQ(file->exec, R"(sh -c "echo \"hi\"" x)");
    EXPECT_EQ(execArguments(file->exec), (QStringList{"sh", "-c", R"(echo "hi")", "x"}));
    EXPECT_TRUE(file->isApplication);
    EXPECT_TRUE(file->noDisplay);
    EXPECT_FALSE(file->hidden);
    EXPECT_FALSE(readDesktopFile(home.file("system/applications/missing.desktop")));
}

TEST_F(DesktopEntriesTest, IndexFindsApplicationsByIdAndByName) {
    systemEntry("org.example.Editor.desktop", application("Editor"));
    userEntry("org.example.Editor.desktop", application("My Editor"));
    systemEntry("gone.desktop", application("Gone"));
    userEntry("gone.desktop", "[Desktop Entry]\nHidden=true\n");
    systemEntry("helper.desktop", application("Helper", "NoDisplay=true\n"));
    systemEntry("kde/konsole.desktop", application("Konsole"));
    systemEntry("link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    systemEntry("first.desktop", application("Twin"));
    systemEntry("second.desktop", application("Twin"));
    DesktopApplicationIndex index;

    struct Case {
        const char* what;
        const DesktopApplication* found;
        const char* id;
    };
    const Case cases[] = {
        {"a user entry hides the system one of its id", index.byId("org.example.Editor"),
         "org.example.Editor"},
        {"the hidden system name is gone", index.byName("Editor"), nullptr},
        {"the user's name", index.byName("My Editor"), "org.example.Editor"},
        {"a Hidden entry by id", index.byId("gone"), nullptr},
        {"a Hidden entry by name", index.byName("Gone"), nullptr},
        {"a NoDisplay entry by id", index.byId("helper"), "helper"},
        {"a NoDisplay entry by name", index.byName("Helper"), nullptr},
        {"a sub-folder's entry", index.byId("kde-konsole"), "kde-konsole"},
        {"not an application", index.byId("link"), nullptr},
        {"names compare exactly", index.byName("konsole"), nullptr},
        {"the first of two names", index.byName("Twin"), "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.id) {
            EXPECT_EQ(c.found, nullptr);
            continue;
        }
        ASSERT_NE(c.found, nullptr);
        EXPECT_EQ(c.found->id, c.id);
    }
    const DesktopApplication* editor = index.byId("org.example.Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->path, home.file(".local/share/applications/org.example.Editor.desktop"));
    EXPECT_EQ(editor->entry.exec, "run-my editor");
}

TEST_F(DesktopEntriesTest, IndexIsBuiltAgainWhenAFolderChanges) {
    DesktopApplicationIndex index;
    EXPECT_EQ(index.byId("late"), nullptr) << "the user's folder does not exist yet";
    userEntry("late.desktop", application("Late"));
    ASSERT_NE(index.byId("late"), nullptr);
    systemEntry("tools/later.desktop", application("Later"));
    ASSERT_NE(index.byName("Later"), nullptr);
    ASSERT_TRUE(QFile::remove(home.file(".local/share/applications/late.desktop")));
    EXPECT_EQ(index.byId("late"), nullptr);
}

} // namespace
} // namespace velto
