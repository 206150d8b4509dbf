// The previewers as desktop entries, checked with the desktop's own tools: desktop-file-validate, gio and
// xdg-mime, in a private home.
#include "platform/linux/extensions/desktop_entry_previewers.h"
#include "platform/linux/extensions/extension_programs.h"

#include "support/expected_messages.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

// An upper limit for a tool to finish and for a launched program to leave its record; a passing
// test goes on as soon as either happens.
constexpr int previewerWaitMs = 20000;
const QString markdownId = QString::fromLatin1(QuickLookExtension::markdownId);
const QString jsonId = QString::fromLatin1(QuickLookExtension::jsonId);

// What a finished tool left behind, with its two output streams in one text.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Merged so that complaints on the error stream reach the output too: the validation test
    // wants that output empty, and the launch test prints it on failure.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // EXPECT and not ASSERT, because ASSERT can only return from a function without a result.
    // After a timeout the test is marked failed and still goes on with whatever the process gave.
    EXPECT_TRUE(process.waitForFinished(previewerWaitMs)) << program.toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// Makes the parent folders as well, so a test can name a path several folders deep. A failed open
// ends only this function, not the test that called it.
void writeExecutable(const QString& path, const QByteArray& script) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(script);
    // Adds the owner's execute bit to the permissions the new file already has, so it has to come
    // after the file is made.
    file.setPermissions(QFile::permissions(path) | QFile::ExeOwner);
}

class DesktopEntryPreviewersTest : public ::testing::Test {
protected:
    DesktopEntryPreviewersTest() { writeExecutable(program, "#!/bin/sh\nexit 0\n"); }

    QString entryPath(const QString& id) const {
        return home.file(".local/share/applications/" + id + ".desktop");
    }
    // An empty path stands for the fixture's own program. The look-up ignores the id it is given,
    // so both previewers run the same program. The path is copied into the lambda, which must not
    // refer to a parameter that is gone once this returns.
    DesktopEntryQuickLookExtension previewers(QString programPath = {}) const {
        return DesktopEntryQuickLookExtension(DesktopEntryQuickLookExtension::userApplicationsFolder(),
                                              [path = programPath.isEmpty() ? program : programPath](
                                                  const QString&) { return std::optional<QString>(path); });
    }
    // The applications gio lists for a MIME type.
    QString gioMime(const QString& type) const { return run(QStringLiteral("gio"), {"mime", type}).output; }

    // Has to stay above program: members are initialized in the order of declaration, and program
    // asks home for its path. The constructor's body then writes the file there.
    test::TempHome home;
    const QString program = home.file("bin/velto-preview");
};

TEST_F(DesktopEntryPreviewersTest, EntriesPassTheDesktopsValidation) {
    // Fixes the exact text for one previewer. The loop below lets the desktop's own validator
    // judge the written files of both, and wants no output as well as exit code 0, so a mere
    // warning fails too.
    EXPECT_EQ(DesktopEntryQuickLookExtension::entry(markdownId, "/opt/velto/velto-preview-markdown"),
              "[Desktop Entry]\nType=Application\nName=Velto Preview\nNoDisplay=true\n"
              "Exec=\"/opt/velto/velto-preview-markdown\" %f\nMimeType=text/markdown;text/x-markdown;\n");
    for (const QString& id : {markdownId, jsonId}) {
        SCOPED_TRACE(id.toStdString());
        auto extensions = previewers();
        ASSERT_TRUE(extensions.ensureRegistered(id));
        const ToolRun validation = run(QStringLiteral("desktop-file-validate"), {entryPath(id)});
        EXPECT_EQ(validation.exitCode, 0);
        EXPECT_EQ(validation.output, "");
    }
    // An id that belongs to neither previewer has no entry, even with a program that exists.
    EXPECT_EQ(DesktopEntryQuickLookExtension::entry("com.korvane.velto.safari", program), std::nullopt);
}

// Walks through the three states: no file is notInstalled, a file with Hidden=true is off, and a
// file without it is on.
TEST_F(DesktopEntryPreviewersTest, TheStateFollowsTheEntryAndApplyWritesOrRemovesIt) {
    auto extensions = previewers();
    EXPECT_EQ(extensions.state(markdownId), QuickLookExtension::State::notInstalled);
    // The text is what the extension itself would write plus one line, so Hidden alone makes the
    // difference between on and off.
    home.write(".local/share/applications/" + markdownId + ".desktop",
               *DesktopEntryQuickLookExtension::entry(markdownId, program) + "Hidden=true\n");
    EXPECT_EQ(extensions.state(markdownId), QuickLookExtension::State::off);
    EXPECT_TRUE(extensions.ensureRegistered(markdownId)) << "known, though off";

    // Turning on has to replace the hidden entry, not merely find that a file is there. The wait
    // comes before each look at the result, as the state, the file and gio's answer are read
    // straight after it.
    extensions.apply(markdownId, true);
    extensions.waitForApplies();
    EXPECT_EQ(extensions.state(markdownId), QuickLookExtension::State::on) << "unhidden";
    EXPECT_TRUE(gioMime("text/markdown").contains(markdownId + ".desktop"));

    // Turning off deletes the file instead of hiding it, so the state goes back to notInstalled
    // and not to off.
    extensions.apply(markdownId, false);
    extensions.waitForApplies();
    EXPECT_EQ(extensions.state(markdownId), QuickLookExtension::State::notInstalled);
    EXPECT_FALSE(QFile::exists(entryPath(markdownId)));
    EXPECT_FALSE(gioMime("text/markdown").contains(markdownId));
}

// Both applies are requested before the single wait. They share one cache file, so an update that
// missed the other's entry, or overwrote it, would leave one of the two lines out.
TEST_F(DesktopEntryPreviewersTest, BothLaunchAppliesReachTheMimeCache) {
    auto extensions = previewers();
    extensions.apply(markdownId, true);
    extensions.apply(jsonId, true);
    extensions.waitForApplies();
    const QString cache = QString::fromUtf8(home.read(".local/share/applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains("text/markdown=" + markdownId + ".desktop;")) << cache.toStdString();
    EXPECT_TRUE(cache.contains("application/json=" + jsonId + ".desktop;")) << cache.toStdString();
}

TEST_F(DesktopEntryPreviewersTest, TheDesktopRunsAProgramWithAnAwkwardPathOnTheExactFile) {
    // A space ends an unquoted argument of an Exec line, and double quotes, dollar signs,
    // backticks and backslashes need escaping inside a quoted one. This path holds all of them, so
    // a single missed escape starts the wrong program or none.
    const QString awkward = home.file(R"(odd "folder" $HOME `date` back\slash/velto-preview)");
    const QString record = home.file("record");
    // Written whole under another name and renamed: the redirection alone makes the file before it has the
    // path, and the test reads it as soon as it is there.
    writeExecutable(awkward, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + ".part' && mv '" +
                                 record.toUtf8() + ".part' '" + record.toUtf8() + "'\n");
    auto extensions = previewers(awkward);
    ASSERT_TRUE(extensions.ensureRegistered(markdownId));
    // The quotes, spaces and signs here test the other half of the command: the document must
    // arrive as one argument, with nothing in it expanded or split.
    const QString document = home.file("notes with 'quotes' & $signs.md");
    home.write("notes with 'quotes' & $signs.md", "# Notes\n");

    const ToolRun launch = run(QStringLiteral("gio"), {"launch", entryPath(markdownId), document});
    EXPECT_EQ(launch.exitCode, 0) << launch.output.toStdString();
    // The launch can return before the started program has done its work, so the exit code above
    // says nothing about the record, and the test has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, previewerWaitMs));
    // The script prints its argument without a line break, so the record can be compared whole,
    // with no trimming that might hide a difference.
    EXPECT_EQ(QString::fromUtf8(home.read("record")), document);
}

// In an Exec line a percent sign begins a field code, and a line break would end the line in the
// middle of the path. Such paths get no entry at all, and registering one fails with a message and
// leaves no file behind.
TEST_F(DesktopEntryPreviewersTest, PathsAnEntryCannotRunAreRefused) {
    for (const QString& path :
         {QStringLiteral("/opt/100%/velto-preview"), QStringLiteral("/opt/a\nb/velto-preview")})
        EXPECT_EQ(DesktopEntryQuickLookExtension::entry(markdownId, path), std::nullopt);
    test::ExpectMessages refused({"a desktop entry cannot run a program whose path holds"});
    auto extensions = previewers(home.file("100%/velto-preview"));
    EXPECT_FALSE(extensions.ensureRegistered(markdownId));
    EXPECT_EQ(extensions.state(markdownId), QuickLookExtension::State::notInstalled);
}

TEST_F(DesktopEntryPreviewersTest, TheUsersDefaultApplicationsStay) {
    const QString mimeapps = "[Default Applications]\ntext/markdown=org.example.Editor.desktop\n";
    home.write(".config/mimeapps.list", mimeapps.toUtf8());
    // Both applications claim both types, so each is a real candidate for the default it is given,
    // and the previewers added later compete with them.
    for (const char* application : {"org.example.Editor", "org.example.Viewer"})
        home.write(QString(".local/share/applications/%1.desktop").arg(application),
                   "[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n"
                   "MimeType=text/markdown;application/json;\n");
    ASSERT_EQ(run(QStringLiteral("xdg-mime"), {"default", "org.example.Viewer.desktop", "application/json"})
                  .exitCode,
              0);
    // Read only after xdg-mime has changed the list, so it holds both defaults: markdown written
    // by hand and JSON set by the tool.
    const QByteArray before = home.read(".config/mimeapps.list");

    auto extensions = previewers();
    extensions.apply(markdownId, true);
    extensions.apply(jsonId, true);
    extensions.waitForApplies();
    EXPECT_EQ(home.read(".config/mimeapps.list"), before);
    // The list being unchanged is not enough, since the new entries claim the same types. Asking
    // the tool shows which application still wins for each.
    EXPECT_EQ(run(QStringLiteral("xdg-mime"), {"query", "default", "application/json"}).output.trimmed(),
              QStringLiteral("org.example.Viewer.desktop"));
    EXPECT_EQ(run(QStringLiteral("xdg-mime"), {"query", "default", "text/markdown"}).output.trimmed(),
              QStringLiteral("org.example.Editor.desktop"));
}

TEST(ExtensionProgramsTest, ProgramsAreFoundBesideTheProgramOrInLibexec) {
    QTemporaryDir folder;
    // Writes the script as executable first and then, if asked, leaves its owner only reading and
    // writing.
    const auto make = [&](const QString& relative, bool executable) {
        writeExecutable(folder.filePath(relative), "#!/bin/sh\n");
        if (!executable)
            QFile::setPermissions(folder.filePath(relative), QFile::ReadOwner | QFile::WriteOwner);
    };
    make("bin/velto-preview-markdown", true);
    make("libexec/velto/velto-preview-json", true);
    // Has a fitting place but cannot be run, so finding a file there must not be enough.
    make("bin/velto-browser-host", false);
    const QString bin = folder.filePath("bin");
    // The folder passed in is the one holding the running program. The first previewer lies in it;
    // the second is found by going up from bin and down into libexec/velto.
    EXPECT_EQ(ExtensionPrograms::locate(markdownId, bin), folder.filePath("bin/velto-preview-markdown"));
    EXPECT_EQ(ExtensionPrograms::locate(jsonId, bin), folder.filePath("libexec/velto/velto-preview-json"));
    EXPECT_EQ(ExtensionPrograms::locate("com.korvane.velto.safari", bin), std::nullopt) << "not executable";
    // An id that none of the programs made above serves gives no path.
    EXPECT_EQ(ExtensionPrograms::locate("com.korvane.velto.markdownx", bin), std::nullopt);
}

} // namespace
} // namespace velto
