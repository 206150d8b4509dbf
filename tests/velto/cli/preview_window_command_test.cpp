// `velto preview FILE` on a private X server: the previewer's window for the file, the line when its
// section is off, the previewer registered when it is on, and nothing left running once the command ends.
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/user_database_home.h"
#include "support/web_engine_program_options.h"
#include "support/x11_windows.h"
#include "support/xvfb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace velto {
namespace {

constexpr int waitMs = 60000;

// The command lines of the running processes started with this environment entry, such as the test's own
// home: what a command started, also after it left its process group or was handed to init.
QStringList processesWith(const QByteArray& environmentEntry) {
    QStringList found;
    for (const QString& pid :
         QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!environment.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        if (!environment.readAll().split('\0').contains(environmentEntry))
            continue;
        // A zombie has ended; only its parent's wait is missing.
        const QByteArray stat = status.readAll();
        if (stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly))
            found << pid + QLatin1Char(' ') +
                         QString::fromLocal8Bit(commandLine.readAll().replace('\0', ' '));
    }
    return found;
}

class PreviewWindowCommandTest : public ::testing::Test {
protected:
    PreviewWindowCommandTest() {
        // Run by root too: the preview window then goes without the web engine's sandbox, which refuses root.
        home.write("notes.md", "# Notes\n");
    }

    // Runs `velto preview notes.md`, closes the window it shows with Escape and returns what velto printed.
    QString previewAndClose() {
        QProcess velto;
        velto.start(QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("preview"), home.file("notes.md")});
        const QString window = test::X11Windows::find(QStringLiteral("notes.md"),
                                                      [&] { return velto.state() == QProcess::NotRunning; });
        EXPECT_FALSE(window.isEmpty()) << velto.readAllStandardError().toStdString();
        test::X11Windows::press(window, QStringLiteral("Escape"));
        EXPECT_TRUE(velto.waitForFinished(waitMs));
        EXPECT_EQ(velto.exitCode(), 0);
        // Standard error holds the previewer's one line, none of the browser engine's or the toolkit's own.
        const QStringList errors =
            QString::fromUtf8(velto.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
        for (const QString& line : errors)
            EXPECT_TRUE(line.startsWith(QStringLiteral("com.korvane.velto.markdown.preview: notes.md: ")))
                << line.toStdString();
        return QString::fromUtf8(velto.readAllStandardOutput());
    }
    QString entry() const {
        return home.file(".local/share/applications/com.korvane.velto.markdown.desktop");
    }

    test::XvfbDisplay display{QStringLiteral("1600x1200x24")};
    // A display without a session bus, as a bare X session has.
    test::ScopedEnv noSessionBus{"DBUS_SESSION_BUS_ADDRESS"};
    test::WebEngineProgramOptions webEngine;
    test::TempHome home;
    test::UserDatabaseHome userDatabase{home.path()};
};

TEST_F(PreviewWindowCommandTest, WithTheSectionOffItSaysSoAndShowsThePreviewAnyway) {
    EXPECT_EQ(
        previewAndClose(),
        "Markdown preview is off (Settings: switch on Developer Mode, the last row of the sidebar, then "
        "open Markdown); Open With does not offer Velto Preview for Markdown files.\n");
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(PreviewWindowCommandTest, WithTheSectionOnThePreviewerIsRegisteredFirst) {
    home.write(".config/velto/config.json", R"({"markdown": {"enabled": true}})");
    EXPECT_EQ(previewAndClose(), "");
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("velto-preview-markdown\" %f\n"));
}

TEST_F(PreviewWindowCommandTest, EndingTheCommandEndsItsWindowAndStartsNoSessionBus) {
    QProcess velto;
    velto.start(QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("preview"), home.file("notes.md")});
    const QString window = test::X11Windows::find(QStringLiteral("notes.md"),
                                                  [&] { return velto.state() == QProcess::NotRunning; });
    ASSERT_FALSE(window.isEmpty()) << velto.readAllStandardError().toStdString();
    const QByteArray homeEntry = "HOME=" + QFile::encodeName(home.path());
    ASSERT_GT(processesWith(homeEntry).size(), 1) << "velto and its window program";

    ASSERT_TRUE(test::signalProcess(velto.processId(), SIGTERM));
    ASSERT_TRUE(velto.waitForFinished(waitMs));
    // Everything started for the preview (its window program, the web engine's helpers, and no bus daemon)
    // ends with the command.
    EXPECT_TRUE(QTest::qWaitFor([&] { return processesWith(homeEntry).isEmpty(); }, 1000))
        << processesWith(homeEntry).join('\n').toStdString();
}

} // namespace
} // namespace velto
