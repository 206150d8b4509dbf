// Key names and recorded shortcuts with the real keyboard layouts of a private X server.
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_layout.h"
#include "support/keyboard_layouts.h"
#include "support/x11_recording_window.h"
#include "velto/keys/shortcut_names.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velto {
namespace {

constexpr int shortcutNamesWaitMs = 5000;

class ShortcutRecorder final : public QWidget {
public:
    explicit ShortcutRecorder(const KeyboardLayout& layout)
        : layout_(layout) {}
    std::optional<Shortcut> recorded;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (auto shortcut = shortcutFromKeyEvent(*event, layout_))
            recorded = shortcut;
    }

private:
    const KeyboardLayout& layout_;
};

class ShortcutNamesX11 : public ::testing::Test {
protected:
    // Loads keyboard layouts as groups on the test's display, the first one current, in place of those before.
    bool setLayouts(const QString& layouts) {
        loadedLayouts.emplace(layouts);
        return loadedLayouts->loaded();
    }

    std::optional<test::LoadedLayouts> loadedLayouts;
    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    X11KeyboardLayout layout{display};
};

TEST_F(ShortcutNamesX11, KeysAreNamedInTheCurrentLayoutOrTheFirstThatTypesLetters) {
    ASSERT_TRUE(setLayouts(QStringLiteral("us")));
    EXPECT_EQ(shortcutKeyName(16, layout), "Y");
    EXPECT_EQ(shortcutKeyName(50, layout), "`");
    ASSERT_TRUE(setLayouts(QStringLiteral("de")));
    EXPECT_EQ(shortcutKeyName(16, layout), "Z");
    EXPECT_EQ(shortcutKeyName(41, layout), "Ö");
    // The key left of 1 is a dead key on the German layout: it types nothing by itself.
    EXPECT_EQ(shortcutKeyName(50, layout), "Key 50");
    // A layout without Latin letters names keys by the first that has them.
    ASSERT_TRUE(setLayouts(QStringLiteral("ru,de")));
    EXPECT_EQ(shortcutKeyName(16, layout), "Z");
}

TEST_F(ShortcutNamesX11, RealKeyEventsRecordShortcuts) {
    ASSERT_TRUE(setLayouts(QStringLiteral("de")));
    ShortcutRecorder recorder(layout);
    recorder.resize(200, 100);
    recorder.show();
    recorder.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&recorder, shortcutNamesWaitMs));
    // What the last key of the chord records. The modifier keys before it record too (the settings window's
    // capture leaves them out), so the recording is waited for by the last key's code.
    const auto record = [&](std::initializer_list<const char*> keys, quint16 lastKeyCode) {
        recorder.recorded.reset();
        for (const char* key : keys)
            test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), true);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
            test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(*key), false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.recorded && recorder.recorded->keyCode == lastKeyCode; },
                                    shortcutNamesWaitMs));
        return recorder.recorded;
    };
    EXPECT_EQ(record({"Control_L", "Alt_L", "Shift_L", "Super_L", "v"}, 9),
              (Shortcut{9, 0x1B00, QStringLiteral("Hyper V")}));
    // The key at the Z position types Y on the German layout.
    EXPECT_EQ(record({"Control_L", "Alt_L", "y"}, 6), (Shortcut{6, 0x1800, QStringLiteral("⌃⌥Y")}));
}

} // namespace
} // namespace velto
