// Slash switching on a private X display with German and US layouts: the user's keys through XTest, the
// X11 key event tap, the layout groups and the program's own slash, into a focused window of another client.
#include "velto/keys/slash_switch_controller.h"

#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "platform/linux/x11/xtest_accessibility_trust.h"
#include "support/selections.h"
#include "support/x11_recording_window.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_controller.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr int slashSwitchWaitMs = 10000;
// The key right of the period key: slash in the US layout, minus in the German one.
constexpr unsigned slashKey = 61;

const QString switchLine = QStringLiteral("Slash switch         : xkb:de -> com.apple.keylayout.ABC");

bool loadLayouts(const QString& layouts) {
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
    return setxkbmap.waitForFinished(slashSwitchWaitMs) && setxkbmap.exitCode() == 0;
}

// Real taps whose latest is known, to wait until its settings are in place on the server.
class ObservedTaps final : public KeyEventTaps {
public:
    explicit ObservedTaps(std::shared_ptr<PostedKeyLedger> ledger)
        : ledger_(std::move(ledger)) {}
    std::unique_ptr<KeyEventTap> create() override {
        auto tap = std::make_unique<X11KeyEventTap>(ledger_);
        latest = tap.get();
        return tap;
    }
    X11KeyEventTap* latest = nullptr;

private:
    std::shared_ptr<PostedKeyLedger> ledger_;
};

class SlashSwitchX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(loadLayouts(QStringLiteral("de,us")));
        sources = std::make_unique<XkbInputSources>(display);
        inputs = std::make_unique<InputManager>(*sources);
        ASSERT_EQ(test::selectNow(*inputs, QStringLiteral("xkb:de")), SelectionResult::selected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == QStringLiteral("xkb:de"); },
                                    slashSwitchWaitMs));
        keys = std::make_unique<KeyController>(
            KeyConfig{}, KeyControllerServices{taps, trust, *inputs, scheduler, mainQueue,
                                               [](const QString&) {}});
        sourceChanges = sources->onCurrentSourceChanged([this] {
            if (const std::optional<QString> current = sources->currentSourceId())
                keys->updateCurrentSourceId(*current);
        });
        keys->updateCurrentSourceId(QStringLiteral("xkb:de"));
        SlashSwitchConfig config;
        config.enabled = true;
        controller = std::make_unique<SlashSwitchController>(
            config,
            SlashSwitchController::Services{*inputs, synthesizer, scheduler,
                                            [this](const QString& line) { printed.push_back(line); },
                                            [this](const QString& id) { keys->updateCurrentSourceId(id); }});
        // The focused window belongs to a terminal.
        controller->updateActiveContext(QStringLiteral("org.gnome.Terminal"), std::nullopt);
        keys->setSlashHandlers(controller->makeKeyEngineHandlers());
        keys->setSlashSwitchNeeded(true);
        keys->apply();
        ASSERT_TRUE(keys->isEngineRunning());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return taps.latest && taps.latest->isSettled(); }, slashSwitchWaitMs));
        window.focus();
        printed.clear();
    }

    static void type(unsigned keycode) {
        test::setUserKeycodeDown(keycode, true);
        test::setUserKeycodeDown(keycode, false);
    }
    static void type(const char* keysym) { type(test::X11RecordingWindow::keycodeOf(keysym)); }

    // What the window was given, as text.
    std::string typedText() {
        std::string text;
        for (const test::X11RecordingWindow::Key& key : window.keys())
            if (key.press)
                text += key.text;
        return text;
    }

    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    std::shared_ptr<PostedKeyLedger> ledger = std::make_shared<PostedKeyLedger>();
    std::unique_ptr<XkbInputSources> sources;
    std::unique_ptr<InputManager> inputs;
    ObservedTaps taps{ledger};
    XTestAccessibilityTrust trust{*display};
    QtScheduler scheduler;
    QtMainQueue mainQueue;
    X11KeySynthesizer synthesizer{display, ledger};
    test::X11RecordingWindow window;
    std::unique_ptr<KeyController> keys;
    Subscription sourceChanges;
    std::unique_ptr<SlashSwitchController> controller;
    std::vector<QString> printed;
};

TEST_F(SlashSwitchX11Test, TheSlashKeyTypesASlashAndReturnBringsTheLayoutBack) {
    type(slashKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == "/"; }, slashSwitchWaitMs)) << typedText();
    EXPECT_EQ(printed, std::vector<QString>{switchLine});
    EXPECT_EQ(inputs->currentSourceId(), QStringLiteral("xkb:us"));
    for (const char* letter : {"h", "e", "l", "p"})
        type(letter);
    type("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == QStringLiteral("xkb:de"); },
                                slashSwitchWaitMs));
    EXPECT_EQ(printed,
              (std::vector<QString>{switchLine, QStringLiteral("Restore on Enter     : -> xkb:de")}));
    EXPECT_EQ(typedText(), "/help\r");
}

TEST_F(SlashSwitchX11Test, DeletingTheSlashBringsTheLayoutBack) {
    type(slashKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == "/"; }, slashSwitchWaitMs)) << typedText();
    type("BackSpace");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == QStringLiteral("xkb:de"); },
                                slashSwitchWaitMs));
    EXPECT_EQ(printed,
              (std::vector<QString>{switchLine, QStringLiteral("Restore on Cancel    : -> xkb:de")}));
    EXPECT_EQ(typedText(), "/\b");
}

} // namespace
} // namespace velto
