// `velto preview FILE` on a private X server: the previewer's window for the file, the line when its
// section is off, and the previewer registered when it is on.
#include "support/temp_home.h"
#include "support/user_database_home.h"
#include "support/x11_windows.h"
#include "support/xvfb.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velto {
namespace {

constexpr int waitMs = 60000;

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
        const QString window =
            test::X11Windows::find(QStringLiteral("notes.md"), [&] { return velto.state() == QProcess::NotRunning; });
        EXPECT_FALSE(window.isEmpty()) << velto.readAllStandardError().toStdString();
        test::X11Windows::press(window, QStringLiteral("Escape"));
        EXPECT_TRUE(velto.waitForFinished(waitMs));
        EXPECT_EQ(velto.exitCode(), 0);
        return QString::fromUtf8(velto.readAllStandardOutput());
    }
    QString entry() const { return home.file(".local/share/applications/com.korvane.velto.markdown.desktop"); }

    test::XvfbDisplay display{QStringLiteral("1600x1200x24")};
    test::TempHome home;
    test::UserDatabaseHome userDatabase{home.path()};
};

TEST_F(PreviewWindowCommandTest, WithTheSectionOffItSaysSoAndShowsThePreviewAnyway) {
    EXPECT_EQ(previewAndClose(), "Markdown preview is off (Settings \u2192 Markdown); Open With does not offer "
                                 "Velto Preview for Markdown files.\n");
    EXPECT_FALSE(QFile::exists(entry()));
}

TEST_F(PreviewWindowCommandTest, WithTheSectionOnThePreviewerIsRegisteredFirst) {
    home.write(".config/velto/config.json", R"({"markdown": {"enabled": true}})");
    EXPECT_EQ(previewAndClose(), "");
    QFile file(entry());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("velto-preview-markdown\" %f\n"));
}

} // namespace
} // namespace velto
