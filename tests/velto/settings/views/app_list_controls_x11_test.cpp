// The controls that add applications to the settings' lists and show them, over real client windows on a
// private X display with a window manager, named from desktop entries and icons in a private data folder.
#include "velto/settings/model/app_info.h"
#include "velto/settings/views/app_chooser.h"
#include "velto/settings/views/app_list_controls.h"

#include "platform/desktop_application_index.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "support/fake_executor.h"
#include "support/openbox.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/x11_client_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace velto {
namespace {

QByteArray desktopEntry(const char* name, const char* icon) {
    return QByteArray("[Desktop Entry]\nType=Application\nExec=true\nName=") + name + "\nIcon=" + icon + "\n";
}

QByteArray filledPng(QColor colour) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Applications with windows on the display: their desktop entries and icons in the private home, read by an
// index whose readings wait for readEntries().
class AppListControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openbox.isRunning());
        home.write(".local/share/applications/zeta-tools.desktop", desktopEntry("Zeta Tools", "zeta-tools-icon"));
        home.write(".local/share/applications/alpha-edit.desktop", desktopEntry("alpha editor", "alpha-edit"));
        home.write(".local/share/applications/beta-view.desktop", desktopEntry("Beta Viewer", "beta-view"));
        home.write(".local/share/applications/ninegrid.desktop", desktopEntry("9Grid", "ninegrid"));
        home.write(".local/share/icons/hicolor/index.theme",
                   "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n\n[32x32/apps]\nSize=32\nType=Fixed\n");
        home.write(".local/share/icons/hicolor/32x32/apps/zeta-tools-icon.png", filledPng(Qt::red));
        // Qt reads the icon folders once per process: this home's folder joins the system's.
        QIcon::setThemeSearchPaths({home.file(".local/share/icons"), QStringLiteral("/usr/share/icons")});
        if (readAtOnce)
            readEntries();
    }

    // Lets the reading of the entries asked for so far come in.
    void readEntries() {
        entries.isRead();
        reading.runPending();
    }

    void openWindows(std::initializer_list<std::pair<const char*, long>> windows) {
        for (const auto& [instance, pid] : windows) {
            clients.push_back(std::make_unique<test::X11ClientWindow>(
                test::X11ClientWindow::Options{.instanceName = instance, .className = instance, .pid = pid}));
            ASSERT_TRUE(clients.back()->waitForFrame());
        }
        // The window manager lists a new window a moment after framing it.
        const qsizetype listed = static_cast<qsizetype>(clients.size());
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return static_cast<qsizetype>(applications.runningApplications().size()) >= listed;
        }));
    }

    // Opens the menu as a click on the button does and reads its items.
    QMenu* openMenu(AddAppMenu& button) {
        button.menu()->popup(button.mapToGlobal(QPoint(0, button.height())));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(button.menu()));
        return button.menu();
    }
    static QStringList texts(QMenu* menu) {
        QStringList all;
        for (QAction* action : menu->actions())
            all << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return all;
    }
    static void click(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        ADD_FAILURE() << "no item " << text.toStdString();
    }
    // Answers the next chooser, from inside its modal loop: types `filter` into its field, then presses
    // `keys`.
    void answerChooser(const QString& filter, QList<Qt::Key> keys) {
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, filter, keys] {
            QWidget* dialog = nullptr;
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                if (shown->objectName() == QLatin1String("appChooser") && shown->isVisible())
                    dialog = shown;
            }
            if (!dialog)
                return;
            poll->stop();
            poll->deleteLater();
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("filter"));
            QTest::keyClicks(field, filter);
            for (const Qt::Key key : keys)
                QTest::keyClick(field, key);
        });
        poll->start(10);
    }

    bool readAtOnce = true;
    test::TempHome home;
    test::FakeExecutor reading;
    DesktopApplicationIndex entries{reading};
    AppInfo::Source source{entries};
    test::Openbox openbox;
    std::vector<std::unique_ptr<test::X11ClientWindow>> clients;
    X11FocusedApplication applications{std::make_shared<X11Display>()};
    QWidget window;
};

TEST_F(AppListControlsTest, TheMenuOffersEachRunningApplicationOnceByNameWithoutExcludedOnesOrItself) {
    openWindows({{"zeta-tools", 701}, {"alpha-edit", 702}, {"beta-view", 703}, {"beta-view", 704},
                 {"ninegrid", 705}, {"velto", static_cast<long>(QCoreApplication::applicationPid())}});
    QStringList picked;
    auto* button = new AddAppMenu(applications, QStringLiteral("+ Add"), {}, {"ninegrid"},
                                  [&](const QString& id) { picked << id; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QMenu* menu = openMenu(*button);
    EXPECT_EQ(texts(menu), (QStringList{"alpha editor", "Beta Viewer", "Zeta Tools", "—", "Choose Application…"}));
    EXPECT_EQ(menu->actions()[2]->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_FALSE(menu->actions()[0]->icon().isNull());
    click(menu, "Beta Viewer");
    EXPECT_EQ(picked, QStringList{"beta-view"});

    // An application started later is offered the next time the menu opens.
    openWindows({{"ninegrid-2", 706}});
    menu = openMenu(*button);
    EXPECT_TRUE(texts(menu).contains("ninegrid-2")) << texts(menu).join(',').toStdString();
    menu->hide();
}

TEST_F(AppListControlsTest, ChoosingAnInstalledApplicationPicksItUnlessItIsExcludedOrCancelled) {
    QStringList picked;
    auto* button = new AddAppMenu(applications, QStringLiteral("+ Add"), {}, {"alpha-edit"},
                                  [&](const QString& id) { picked << id; }, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto choose = [&](const QString& filter, QList<Qt::Key> keys) {
        answerChooser(filter, keys);
        click(openMenu(*button), "Choose Application…");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QTimer*>(); }));
    };
    choose("zet", {Qt::Key_Return});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked, QStringList{"zeta-tools"});
    choose("ALPHA", {Qt::Key_Return});
    choose("beta", {Qt::Key_Escape});
    EXPECT_EQ(picked, QStringList{"zeta-tools"});

    answerChooser("9", {Qt::Key_Return});
    EXPECT_EQ(chooseApp(&window),
              (ChosenApplication{"ninegrid", "9Grid", home.file(".local/share/applications/ninegrid.desktop")}));
    // Return without a match chooses nothing and leaves the list open.
    answerChooser("no such application", {Qt::Key_Return, Qt::Key_Escape});
    EXPECT_EQ(chooseApp(&window), std::nullopt);
}

// Up and Down typed in the chooser's filter move the selection over the matching rows, and Return takes the
// selected one: keys of the user's keyboard, through the X server.
TEST_F(AppListControlsTest, UpAndDownInTheFilterMoveTheSelectionAndReturnTakesIt) {
    // Only this home's applications: the system's own xterm entries have the same names.
    const test::ScopedEnv onlyHome("XDG_DATA_DIRS", QFile::encodeName(home.file("no-data")));
    home.write(".local/share/applications/uxterm.desktop", desktopEntry("UXTerm", "uxterm"));
    home.write(".local/share/applications/wave.desktop", desktopEntry("Wave", "wave"));
    home.write(".local/share/applications/xterm.desktop", desktopEntry("XTerm", "xterm"));
    readEntries();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const struct {
        const char* filter;
        QStringList keys;
        const char* chosen;
    } cases[] = {
        {"XTerm", {"Return"}, "uxterm"},
        {"XTerm", {"Down", "Return"}, "xterm"},
        {"XTerm", {"Down", "Down", "Return"}, "xterm"},
        {"XTerm", {"Down", "Up", "Return"}, "uxterm"},
        // Wave, between the two, does not match and is passed over.
        {"term", {"Down", "Return"}, "xterm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter + (' ' + c.keys.join(' ').toStdString()));
        bool typed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* shown : QApplication::topLevelWidgets()) {
                // Typed once the chooser has the keyboard.
                if (shown->objectName() != QLatin1String("appChooser") || !shown->isActiveWindow())
                    continue;
                poll.stop();
                typed = true;
                test::X11Windows::type(QString::fromLatin1(c.filter));
                for (const QString& key : c.keys)
                    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
            }
        });
        poll.start(10);
        const std::optional<ChosenApplication> chosen = chooseApp(&window);
        EXPECT_TRUE(typed);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, QString::fromLatin1(c.chosen));
    }
}

TEST_F(AppListControlsTest, ALabelShowsTheEntrysNameAndIconOrTheIdentifierTwice) {
    const AppLabel installed(QStringLiteral("zeta-tools"));
    EXPECT_EQ(installed.name(), "Zeta Tools");
    EXPECT_EQ(installed.iconName(), "zeta-tools-icon");
    const AppLabel missing(QStringLiteral("org.example.NotInstalled"));
    EXPECT_EQ(missing.name(), "org.example.NotInstalled");
    EXPECT_EQ(missing.findChild<QLabel*>(QStringLiteral("appId"))->text(), "org.example.NotInstalled");
    EXPECT_FALSE(applicationIcon(missing.iconName()).isNull());
    EXPECT_FALSE(missing.findChild<QLabel*>(QStringLiteral("appIcon"))->pixmap().isNull());
}

class AppListControlsBeforeTheEntriesTest : public AppListControlsTest {
protected:
    AppListControlsBeforeTheEntriesTest() { readAtOnce = false; }
};

// The entries are read away from the main thread: until they come in, a row and the menu show the
// identifiers, and they show the names and icons once the reading arrives, the open menu included.
TEST_F(AppListControlsBeforeTheEntriesTest, RowsAndTheOpenMenuShowIdentifiersUntilTheEntriesComeIn) {
    openWindows({{"zeta-tools", 711}, {"alpha-edit", 712}});
    const AppLabel row(QStringLiteral("zeta-tools"));
    auto* button = new AddAppMenu(applications, QStringLiteral("+ Add"), {}, {}, {}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QMenu* menu = openMenu(*button);

    EXPECT_EQ(row.name(), "zeta-tools");
    EXPECT_EQ(row.iconName(), "application-x-executable");
    EXPECT_EQ(texts(menu), (QStringList{"alpha-edit", "zeta-tools", "—", "Choose Application…"}));
    EXPECT_FALSE(entries.isRead());

    readEntries();
    EXPECT_EQ(row.name(), "Zeta Tools");
    EXPECT_EQ(row.iconName(), "zeta-tools-icon");
    EXPECT_EQ(texts(menu), (QStringList{"alpha editor", "Zeta Tools", "—", "Choose Application…"}));
    menu->hide();
}

// The chooser lists the applications read so far, and fills in when the reading arrives.
TEST_F(AppListControlsBeforeTheEntriesTest, TheChooserFillsInWhenTheEntriesComeIn) {
    bool filled = false;
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        auto* list = QApplication::activeModalWidget()
                         ? QApplication::activeModalWidget()->findChild<QListWidget*>(QStringLiteral("applications"))
                         : nullptr;
        if (!list)
            return;
        poll->stop();
        EXPECT_EQ(list->count(), 0);
        readEntries();
        filled = !list->findItems(QStringLiteral("Beta Viewer"), Qt::MatchExactly).isEmpty();
        QTest::keyClicks(QApplication::activeModalWidget()->findChild<QLineEdit*>(QStringLiteral("filter")), "beta");
        QTest::keyClick(QApplication::activeModalWidget()->findChild<QLineEdit*>(QStringLiteral("filter")),
                        Qt::Key_Return);
    });
    poll->start(10);

    const std::optional<ChosenApplication> chosen = chooseApp(&window);
    EXPECT_TRUE(filled);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, "beta-view");
}

} // namespace
} // namespace velto
