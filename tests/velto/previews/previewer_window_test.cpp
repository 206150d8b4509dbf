// The built previewers on a private X server: the window each shows for a file, its size and its pictures,
// the links it hands to the desktop, and how it closes; failures show no window.
#include "support/openbox.h"
#include "support/scoped_env.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "support/user_database_home.h"
#include "support/web_engine_program_options.h"
#include "support/x11_client_window.h"
#include "support/x11_monitors.h"
#include "support/x11_windows.h"
#include "support/xvfb.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace velto {
namespace {

constexpr int waitMs = 60000;

QByteArray png(QColor color, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    image.save(&buffer, "PNG");
    return bytes;
}

// How many pixels of the screen have exactly this colour.
int pixelsOf(const QImage& screen, QColor color) {
    int count = 0;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            count += screen.pixelColor(x, y).rgb() == color.rgb();
    return count;
}

// Whether the image shows a light page with text on it: mostly light, with some dark pixels (before it is
// drawn the window's area is black or blank).
bool showsTextOnAPage(const QImage& image) {
    int light = 0;
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            light += lightness > 240;
            dark += lightness < 128;
        }
    return light > image.width() * image.height() / 2 && dark > 200;
}

class PreviewerWindowTest : public ::testing::Test {
protected:
    // Run by root too: the programs then show their pages without the web engine's sandbox, which refuses
    // root.
    explicit PreviewerWindowTest(const QString& screenSize = QStringLiteral("1600x1200x24"))
        : display(screenSize) {}
    ~PreviewerWindowTest() override {
        if (previewer.state() != QProcess::NotRunning) {
            previewer.kill();
            previewer.waitForFinished(waitMs);
        }
    }

    void start(const char* program, const QString& relativeFile) {
        previewer.start(QString::fromUtf8(program), {home.file(relativeFile)});
        ASSERT_TRUE(previewer.waitForStarted(waitMs));
    }
    // The window titled `title`, once it is shown.
    QString window(const QString& title) {
        const QString id =
            test::X11Windows::find(title, [&] { return previewer.state() == QProcess::NotRunning; });
        EXPECT_FALSE(id.isEmpty()) << "no window; the previewer said: "
                                   << previewer.readAllStandardError().toStdString();
        return id;
    }
    // Whether the previewer ends within `ms` with `status`.
    bool endsWith(int status, int ms = waitMs) {
        return QTest::qWaitFor([&] { return previewer.state() == QProcess::NotRunning; }, ms) &&
               previewer.exitStatus() == QProcess::NormalExit && previewer.exitCode() == status;
    }
    // The part of the screen where the window `id` is, as it is now.
    QImage screen(const QString& id) const {
        Display* x = XOpenDisplay(display.name().toLatin1().constData());
        if (!x)
            return {};
        const QRect area = test::X11Windows::geometry(id);
        XImage* shot =
            XGetImage(x, DefaultRootWindow(x), area.x(), area.y(), static_cast<unsigned>(area.width()),
                      static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
        if (!shot) {
            XCloseDisplay(x);
            return {};
        }
        QImage image(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y)
            for (int x0 = 0; x0 < area.width(); ++x0)
                image.setPixel(x0, y, static_cast<QRgb>(XGetPixel(shot, x0, y)) | 0xff000000u);
        XDestroyImage(shot);
        XCloseDisplay(x);
        return image;
    }

    test::XvfbDisplay display;
    test::WebEngineProgramOptions webEngine;
    test::TempHome home;
    test::UserDatabaseHome userDatabase{home.path()};
    QProcess previewer;
};

class PreviewerWindowOnASmallScreenTest : public PreviewerWindowTest {
protected:
    PreviewerWindowOnASmallScreenTest()
        : PreviewerWindowTest(QStringLiteral("800x600x24")) {}
};

TEST_F(PreviewerWindowTest, MarkdownShowsItsImagesInAWindowTitledWithTheFileAndEscapeCloses) {
    const QColor red(230, 20, 20);
    const QColor blue(20, 40, 220);
    home.write("notes/red.png", png(red, QSize(60, 40)));
    home.write("notes/blue.png", png(blue, QSize(60, 40)));
    home.write("notes/notes.md", "# Notes\n\n![red](red.png) ![blue](blue.png)\n");
    start(VELTO_MARKDOWN_PREVIEWER, "notes/notes.md");
    const QString id = window("notes.md");
    EXPECT_EQ(test::X11Windows::size(id), QSize(960, 900));

    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = screen(id);
            return pixelsOf(shot, red) >= 60 * 40 && pixelsOf(shot, blue) >= 60 * 40;
        },
        waitMs))
        << "both images on the screen";
    shot.save(test::screenshotPath(QStringLiteral("markdown_previewer")));

    test::X11Windows::press(id, "Escape");
    EXPECT_TRUE(endsWith(0));
    const QString log = QString::fromUtf8(previewer.readAllStandardError());
    EXPECT_TRUE(QRegularExpression(
                    "com\\.korvane\\.velto\\.markdown\\.preview: notes\\.md: \\d+ bytes, 2 images, \\d+ ms\n")
                    .match(log)
                    .hasMatch())
        << log.toStdString();
}

TEST_F(PreviewerWindowTest, AMarkdownPageWithoutAColumnWidthGetsAWideWindowAndSpaceCloses) {
    home.write(".config/velto/config.json", R"({"markdown": {"width": 0}})");
    home.write("wide.md", "Wide text\n");
    start(VELTO_MARKDOWN_PREVIEWER, "wide.md");
    const QString id = window("wide.md");
    EXPECT_EQ(test::X11Windows::size(id), QSize(1100, 900));
    test::X11Windows::press(id, "space");
    EXPECT_TRUE(endsWith(0));
}

TEST_F(PreviewerWindowTest, JSONShowsAt960By750AndSpaceInTheFilterIsTyped) {
    home.write("data.json", R"({"users": [{"id": 1, "name": "Ada"}, {"id": 2, "name": "Lin"}]})");
    start(VELTO_JSON_PREVIEWER, "data.json");
    const QString id = window("data.json");
    EXPECT_EQ(test::X11Windows::size(id), QSize(960, 750));
    // The page is drawn once the window shows text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsTextOnAPage(screen(id)); }, waitMs));

    test::X11Windows::click(id, QPoint(820, 16)); // the filter field at the right of the toolbar
    test::X11Windows::type(QStringLiteral("Ada Lin"));
    EXPECT_FALSE(endsWith(0, 1500)) << "Space was typed into the filter";
    screen(id).save(test::screenshotPath(QStringLiteral("json_previewer_filter")));

    test::X11Windows::click(id, QPoint(400, 600)); // the tree, away from the filter
    test::X11Windows::press(id, "space");
    EXPECT_TRUE(endsWith(0));
}

// Space decides on the focus the click before it left, with no time between the two: in the filter it is
// typed, on the tree it closes.
TEST_F(PreviewerWindowTest, SpaceAtOnceAfterAClickActsWhereTheClickPutTheFocus) {
    home.write("data.json", R"({"users": [{"id": 1, "name": "Ada"}, {"id": 2, "name": "Lin"}]})");
    start(VELTO_JSON_PREVIEWER, "data.json");
    const QString id = window("data.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsTextOnAPage(screen(id)); }, waitMs));
    const QPoint filter(820, 16);
    const QPoint tree(400, 600);

    for (int round = 0; round < 20; ++round) {
        test::X11Windows::click(id, tree);
        test::X11Windows::clickThenPress(id, filter, "space");
    }
    EXPECT_FALSE(endsWith(0, 1500)) << "Space was typed into the filter each time";

    test::X11Windows::clickThenPress(id, tree, "space");
    EXPECT_TRUE(endsWith(0));
}

TEST_F(PreviewerWindowTest, AWebAddressClickedInEitherPreviewOpensWithTheDesktop) {
    // xdg-open as the desktop has it, recording what it was asked to open.
    const QString opened = home.file("opened");
    home.write("bin/xdg-open", ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n").toUtf8());
    QFile::setPermissions(home.file("bin/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const test::ScopedEnv path("PATH", (home.file("bin") + ':' + qEnvironmentVariable("PATH")).toUtf8());
    struct Case {
        const char* name;
        const char* program;
        const char* file;
        QByteArray content;
    };
    const Case cases[] = {
        {"Markdown", VELTO_MARKDOWN_PREVIEWER, "guide.md", "[The guide](https://example.org/guide?a=1)\n"},
        // The tree makes a text that is a web address a link to a window of its own.
        {"JSON", VELTO_JSON_PREVIEWER, "guide.json", R"({"guide": "https://example.org/guide?a=1"})"},
    };
    // The links' blue in the GitHub themes of both previews.
    const QColor link(0x09, 0x69, 0xda);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(opened);
        home.write(c.file, c.content);
        start(c.program, QString::fromLatin1(c.file));
        const QString id = window(QString::fromLatin1(c.file));
        ASSERT_FALSE(id.isEmpty());
        // Where the link is drawn: the middle of the pixels in its colour, on the screen.
        QPoint middle;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage shot = screen(id);
                QRect drawn;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        if (shot.pixelColor(x, y).rgb() == link.rgb())
                            drawn |= QRect(x, y, 1, 1);
                middle = test::X11Windows::geometry(id).topLeft() + drawn.center();
                return drawn.width() > 40;
            },
            waitMs))
            << "the link on the screen";
        test::X11Windows::clickAt(middle);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(opened); }, waitMs)) << "nothing was opened";
        EXPECT_EQ(home.read(QStringLiteral("opened")), "https://example.org/guide?a=1\n");
        EXPECT_FALSE(endsWith(0, 500)) << "the preview stays";
        test::X11Windows::press(id, "Escape");
        EXPECT_TRUE(endsWith(0));
    }
}

TEST_F(PreviewerWindowOnASmallScreenTest, TheWindowKeepsToTheScreen) {
    home.write("notes.md", "# Notes\n");
    start(VELTO_MARKDOWN_PREVIEWER, "notes.md");
    EXPECT_EQ(test::X11Windows::size(window("notes.md")), QSize(800, 600)) << "asked for 960x900";
}

// One X screen split into two monitors, A (1920 by 1200) and B (1920 by 1080) beside it, under a window
// manager, with a window of another client as the one the user works in.
class PreviewerWindowOnTwoScreensTest : public PreviewerWindowTest {
protected:
    PreviewerWindowOnTwoScreensTest()
        : PreviewerWindowTest(QStringLiteral("3840x1200x24")) {}
    void SetUp() override {
        ASSERT_TRUE(windowManager.isRunning());
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("A"), monitorA));
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
    }

    static constexpr QRect monitorA{0, 0, 1920, 1200};
    static constexpr QRect monitorB{1920, 0, 1920, 1080};
    const test::Openbox windowManager;
};

// The window opens on the screen of the window the user works in, its size bounded by that screen with the
// title bar and borders counted, at the toolkit's scale 1 and 1.5 (where the Markdown page's 960 by 900 is
// 1440 by 1350 on the device).
TEST_F(PreviewerWindowOnTwoScreensTest, TheWindowOpensWholeOnTheScreenOfTheFocusedWindow) {
    home.write("notes.md", "# Notes\n");
    home.write("data.json", R"({"users": [{"id": 1, "name": "Ada"}]})");
    struct Case {
        const char* name;
        const char* program;
        const char* file;
        const char* scale;
        QRect monitor;
    };
    const Case cases[] = {
        {"Markdown at 1.5 beside a window on A", VELTO_MARKDOWN_PREVIEWER, "notes.md", "1.5", monitorA},
        {"JSON at 1.5 beside a window on B", VELTO_JSON_PREVIEWER, "data.json", "1.5", monitorB},
        {"Markdown at 1 beside a window on B", VELTO_MARKDOWN_PREVIEWER, "notes.md", "1", monitorB},
    };
    // Each case's window stays open to the end: a window of a client that has gone may leave its number to
    // the next one before the window manager has let go of it.
    std::vector<std::unique_ptr<test::X11ClientWindow>> users;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& user =
            users.emplace_back(std::make_unique<test::X11ClientWindow>(test::X11ClientWindow::Options{
                .geometry = QRect(c.monitor.center() - QPoint(300, 200), QSize(600, 400))}));
        ASSERT_TRUE(user->waitForFrame());
        user->activate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::active() == QString::number(user->id()); },
                                    waitMs));
        const test::ScopedEnv scale("QT_SCALE_FACTOR", c.scale);
        start(c.program, QString::fromLatin1(c.file));
        const QString id = window(QString::fromLatin1(c.file));
        ASSERT_FALSE(id.isEmpty());
        QRect frame;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return c.monitor.contains(frame = test::X11Windows::frame(id)); }, waitMs))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        test::X11Windows::press(id, "Escape");
        EXPECT_TRUE(endsWith(0));
    }
}

TEST_F(PreviewerWindowTest, FailuresLogOneLineAndShowNoWindow) {
    struct Case {
        const char* name;
        const char* program;
        QString file;
        std::function<void()> setUp;
        QString line;
    };
    test::ScopedEnv noDisplay("DISPLAY");
    const Case cases[] = {
        {"an unreadable JSON file", VELTO_JSON_PREVIEWER, home.file("gone.json"), [] {},
         "com.korvane.velto.json.preview: gone.json: "},
        {"no X display", VELTO_JSON_PREVIEWER, home.file("gone.json"), [] { qunsetenv("DISPLAY"); },
         "com.korvane.velto.json.preview: gone.json: no X display to show the preview on\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("DISPLAY", display.name().toLatin1());
        c.setUp();
        previewer.start(QString::fromUtf8(c.program), {c.file});
        EXPECT_TRUE(endsWith(1));
        const QString log = QString::fromUtf8(previewer.readAllStandardError());
        EXPECT_TRUE(log.startsWith(c.line)) << log.toStdString();
        EXPECT_EQ(log.count(QLatin1Char('\n')), 1) << log.toStdString();
    }
}

TEST_F(PreviewerWindowTest, WithoutTheRendererResourcesMarkdownFailsWithoutAWindow) {
    if (::getuid() != 0)
        GTEST_SKIP() << "hiding the resource folders takes a mount namespace of root's";
    // Made directly where root has the capability, else inside a user namespace of its own.
    QStringList unshare{"--mount", "--propagation", "private"};
    const auto works = [&] {
        return QProcess::execute(QStringLiteral("unshare"), unshare + QStringList{"true"}) == 0;
    };
    if (!works())
        unshare << QStringLiteral("--map-root-user");
    if (!works())
        GTEST_SKIP() << "this machine lets the test make no mount namespace";
    home.write("notes.md", "# Notes\n");
    QTemporaryDir empty;
    // The folders the kit looks in, each covered by an empty one for this previewer alone.
    const QString script =
        QStringLiteral("mount --bind \"$1\" \"$2\" && mount --bind \"$1\" \"$3\" && exec \"$4\" \"$5\"");
    previewer.start(QStringLiteral("unshare"),
                    unshare + QStringList{"sh", "-c", script, "sh", empty.path(), VELTO_MARKDOWN_RESOURCES,
                                          VELTO_MARKDOWN_SOURCES, VELTO_MARKDOWN_PREVIEWER,
                                          home.file("notes.md")});
    EXPECT_TRUE(endsWith(1));
    const QString log = QString::fromUtf8(previewer.readAllStandardError());
    EXPECT_TRUE(log.startsWith("com.korvane.velto.markdown.preview: notes.md: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Markdown")) << log.toStdString();
}

} // namespace
} // namespace velto
