/*
 * Checks the controller that owns the settings window: the size and place it opens at, how it
 * closes, its menu and the question before the clipboard is cleared. Each test has the fixture
 * build a real window around a plain widget, with callbacks that record what the controller asked
 * for. The services are fakes over a temporary home, so a frame saved by one controller can be
 * read by the next within a test. A close hides the window at once but is reported through the
 * event loop, so tests process events before they count it.
 */
#include "velto/settings/window/settings_window_controller.h"

#include "support/accessibility_walk.h"
#include "support/expected_messages.h"
#include "support/fake_settings_services.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"

#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace velto {
namespace {

class SettingsWindowControllerTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the home and the fakes exist by now. Saving the
    // daemon's configuration first puts a file in place before a controller is made.
    SettingsWindowControllerTest() { EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath())); }

    std::unique_ptr<SettingsWindowController> makeController() {
        return std::make_unique<SettingsWindowController>(
            fakes.services,
            [this](SettingsModel&) {
                auto root = std::make_unique<QWidget>();
                // The raw pointer is taken before ownership passes on, and holds only while the
                // controller's window keeps the widget.
                root_ = root.get();
                return root;
            },
            [this](AppLanguage language, std::function<void()> close) {
                // One entry for each bar asked for, so the list shows both how often the menu was
                // built and in which language.
                menus.push_back(language);
                auto bar = std::make_unique<QMenuBar>();
                bar->addMenu(QStringLiteral("Velto"))->addAction(QStringLiteral("Close Settings"), std::move(close));
                return bar;
            },
            [this] { ++closes; });
    }
    static QMenuBar* menuBar(SettingsWindowController& controller) {
        return static_cast<QMenuBar*>(controller.window().layout()->menuBar());
    }
    static QSize contentSize(SettingsWindowController& controller) {
        return controller.window().size() - QSize(0, menuBar(controller)->height());
    }

    // Declared first, so it is there before the other members are built and until after they are
    // destroyed.
    const test::ExpectMessages offscreen{{QStringLiteral("This plugin does not support raise()"),
                                          QStringLiteral("This plugin does not support propagateSizeHints()")}};
    test::TempHome home;
    // Takes its path from home, so it has to stay below it: members are built in order of
    // declaration.
    test::FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), configFilePath()};
    QWidget* root_ = nullptr;
    std::vector<AppLanguage> menus;
    int closes = 0;
};

TEST_F(SettingsWindowControllerTest, IsBuiltClosedCentredAtItsFirstSizeOnTheDarkBackground) {
    const auto controller = makeController();
    QWidget& window = controller->window();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velto"));
    // A screen reader finds it as the application's window, by its title.
    QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
    EXPECT_EQ(test::busRoleName(top->role()) + ": " + top->text(QAccessible::Name), "frame: Velto");
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(18, 18, 20));
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_FALSE(fakes.defaults.contains(QStringLiteral("settingsWindowFrame")));
    // The menu in the model's language, above the content.
    EXPECT_EQ(menus, std::vector<AppLanguage>{controller->model().language()});

    // Built at its first size: the content 820 by 600 below the menu bar.
    EXPECT_EQ(window.size(), QSize(820, 600 + menuBar(*controller)->sizeHint().height()));

    // On the test's screen of 800 by 800 the window keeps to the screen, its frame included, and stays centred.
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The first width of 820 does not fit into 800, so the width has to give way while the height
    // of 600 stays. On a wider screen the checks below would prove nothing about that.
    ASSERT_EQ(screen.width(), 800) << "a screen narrower than the window";
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen.contains(window.frameGeometry()); }));
    EXPECT_EQ(contentSize(*controller).height(), 600);
    EXPECT_EQ(root_->height(), 600);
    // Centred before the window manager's frame is known: within the frame's margins.
    const QPoint offCentre = window.frameGeometry().center() - screen.center();
    EXPECT_LE(offCentre.manhattanLength(), 8);
}

TEST_F(SettingsWindowControllerTest, CannotBeMadeSmallerThanTheMinimum) {
    const auto controller = makeController();
    controller->show();
    controller->window().resize(300, 200);
    // The minimum applies to the content without the menu bar: 300 by 200 asked for, 780 by 560
    // given.
    EXPECT_EQ(root_->size(), QSize(780, 560));
}

TEST_F(SettingsWindowControllerTest, ClosingHidesTheWindowAndRunsOnCloseOnceAfterTheCloseReturned) {
    const auto controller = makeController();
    controller->show();
    controller->performClose();
    EXPECT_FALSE(controller->window().isVisible());
    EXPECT_EQ(closes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    controller->performClose();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(QCoreApplication::closingDown());
}

// Shown again before the close has returned (a request for the settings that arrived with the close), the
// window stays: the shell is not told that it closed.
TEST_F(SettingsWindowControllerTest, AWindowShownAgainRightAfterItsCloseStaysOpen) {
    const auto controller = makeController();
    controller->show();
    controller->performClose();
    controller->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(controller->window().isVisible());
    // The first close's report was dropped, not put off: this close brings the count to one, not
    // two.
    controller->performClose();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(SettingsWindowControllerTest, OnCloseDoesNotRunOnceTheControllerIsGone) {
    auto controller = makeController();
    controller->show();
    controller->performClose();
    // The report is still queued at this point, and destroying the controller has to take it
    // along.
    controller.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 0);
}

TEST_F(SettingsWindowControllerTest, ASecondControllerOpensWhereTheUserLeftTheFirst) {
    // Whole on the test's screen of 800 by 800, frame included.
    const QRect moved(8, 50, 784, 700);
    {
        const auto first = makeController();
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first->window()));
        first->window().setGeometry(moved);
        // No events are processed before the second controller is made, so the frame has to be
        // saved by the close or by the controller's end, not by the queued report.
        first->performClose();
    }
    const auto second = makeController();
    EXPECT_EQ(second->window().geometry(), moved);
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second->window()));
    EXPECT_EQ(second->window().geometry(), moved);
}

// The frame lies in the user's defaults file under a key that says what it is; a frame an earlier version
// saved under its older key is still where the window opens, and is saved under the new key.
TEST_F(SettingsWindowControllerTest, TheFrameIsKeptUnderAKeyThatNamesItAndAnEarlierKeyIsStillRead) {
    const QRect stored(8, 50, 784, 700);
    // The text is x, y, width and height with spaces between them, the same form the new key gets.
    fakes.defaults.setValue(QStringLiteral("NSWindow Frame VeltoSettings"), QStringLiteral("8 50 784 700"));
    const auto controller = makeController();
    EXPECT_EQ(controller->window().geometry(), stored);
    controller->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
    controller->performClose();
    fakes.defaults.sync();
    EXPECT_EQ(fakes.defaults.value(QStringLiteral("settingsWindowFrame")).toString(), QStringLiteral("8 50 784 700"));
    EXPECT_FALSE(fakes.defaults.contains(QStringLiteral("NSWindow Frame VeltoSettings")));
    QFile file(fakes.defaults.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("NSWindow")) << "the file the user edits names the key plainly";
}

TEST_F(SettingsWindowControllerTest, EveryLanguageAssignmentRebuildsTheMenuWhoseCloseClosesTheWindow) {
    const auto controller = makeController();
    controller->show();
    controller->model().setLanguage(AppLanguage::en);
    controller->model().setLanguage(AppLanguage::ja);
    // zh comes from building the window, the other two from the assignments.
    EXPECT_EQ(menus, (std::vector<AppLanguage>{AppLanguage::zh, AppLanguage::en, AppLanguage::ja}));
    QMenuBar* bar = menuBar(*controller);
    ASSERT_NE(bar, nullptr);
    // No events have run since the assignments, so an old bar still in the window and only waiting
    // for deferred deletion would be counted here.
    EXPECT_EQ(controller->window().findChildren<QMenuBar*>().size(), 1);
    // Its texts are light on the window's dark background.
    EXPECT_EQ(bar->palette().color(QPalette::Window), QColor(18, 18, 20));
    EXPECT_EQ(bar->palette().color(QPalette::ButtonText), QColor(237, 237, 239));
    EXPECT_EQ(bar->palette().color(QPalette::WindowText), QColor(237, 237, 239));

    bar->actions().first()->menu()->actions().first()->trigger();
    EXPECT_FALSE(controller->window().isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(SettingsWindowControllerTest, TheClearQuestionIsAWarningInTheWindowAndOnlyClearConfirms) {
    const auto controller = makeController();
    // The answers find their button by its English text, so the language is set first.
    controller->model().setLanguage(AppLanguage::en);
    controller->show();
    const auto click = [](const char* text) {
        return [text](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QLatin1String(text))
                    button->click();
            }
        };
    };
    // A key goes where the alert puts the focus as it opens.
    const auto press = [](Qt::Key key) {
        return [key](QMessageBox& box) { QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, key); };
    };
    const struct {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool cleared;
    } cases[] = {
        {"Cancel", click("Cancel"), false},
        {"Clear", click("Clear"), true},
        {"Return alone", press(Qt::Key_Return), false},
        {"Escape", press(Qt::Key_Escape), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.clipboard.clears.clear();
        QMessageBox* box = nullptr;
        QStringList buttons;
        bool checked = false;
        // clearClipboard() does not return until the question is answered, so the timer is set
        // beforehand and fires inside the box's own event loop. The locals it captures by
        // reference live on while that call is running.
        QTimer::singleShot(0, [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->parentWidget(), &controller->window());
            EXPECT_EQ(box->text(), QStringLiteral("Clear the clipboard history?"));
            EXPECT_EQ(box->informativeText(), QStringLiteral("Pinned entries are kept. This cannot be undone."));
            checked = true;
            for (QAbstractButton* button : box->buttons()) {
                buttons << button->text();
                EXPECT_EQ(box->buttonRole(button), button->text() == QStringLiteral("Clear")
                                                       ? QMessageBox::DestructiveRole
                                                       : QMessageBox::RejectRole);
            }
            c.answer(*box);
            // A box left open would keep clearClipboard() from returning, so it is ended as
            // cancelled.
            if (box->isVisible())
                box->done(QMessageBox::Cancel);
        });
        controller->model().clearClipboard(/*keepPinned=*/true);
        EXPECT_TRUE(checked);
        // The order of the buttons depends on the platform, so it is sorted away.
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Clear")}));
        EXPECT_EQ(fakes.clipboard.clears, c.cleared ? std::vector<bool>{true} : std::vector<bool>{});
    }
}

} // namespace
} // namespace velto
