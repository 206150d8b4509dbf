/*
 * Drives the settings model's shortcut recorder through fake key capture, hot keys and daemon. A
 * recording pauses the hot keys and captures key presses until a chord, a lone Escape or the
 * model's destruction ends it. The tests check that the paused state is undone at each of these
 * ends, and that just an accepted new chord reaches the configuration.
 */
#include "settings_model_fixture.h"

namespace velto {
namespace {

using Press = KeyCapture::Press;

const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥K")};

class ShortcutRecorderTest : public SettingsModelTest {};

TEST_F(ShortcutRecorderTest, EscapeAloneEndsTheRecordingWithoutAShortcutAndTheHotKeysComeBack) {
    SettingsModel& settings = makeModel();
    settings.recordShortcut(HotKeys::ID::voice);
    EXPECT_EQ(settings.recordingShortcut(), HotKeys::ID::voice);
    EXPECT_TRUE(fakes.hotKeys.isPaused());
    EXPECT_TRUE(fakes.keyCapture.isCapturing());

    // Shift+Escape and a lone letter make no shortcut: the recorder keeps waiting.
    fakes.keyCapture.press(Press{53, Shortcut::shift, std::nullopt});
    fakes.keyCapture.press(Press{0, 0, std::nullopt});
    EXPECT_EQ(settings.recordingShortcut(), HotKeys::ID::voice);

    fakes.keyCapture.press(Press{53, 0, std::nullopt});
    EXPECT_EQ(settings.recordingShortcut(), std::nullopt);
    EXPECT_FALSE(fakes.hotKeys.isPaused());
    EXPECT_FALSE(fakes.keyCapture.isCapturing());
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

TEST_F(ShortcutRecorderTest, AChordBecomesTheShortcutOfItsFieldOnceAndTheSameAgainSavesNothing) {
    struct Field {
        HotKeys::ID id;
        std::function<std::optional<Shortcut>(const Config&)> read;
    };
    const Field fields[] = {
        {HotKeys::ID::voice, [](const Config& c) { return c.voice.shortcut; }},
        {HotKeys::ID::polish, [](const Config& c) { return c.polish.shortcut; }},
        {HotKeys::ID::clipboard, [](const Config& c) { return c.clipboard.shortcut; }},
        {HotKeys::ID::tmuxNextWindow, [](const Config& c) { return c.tmuxPiP.shortcutNext; }},
        {HotKeys::ID::tmuxPrevWindow, [](const Config& c) { return c.tmuxPiP.shortcutPrev; }},
        {HotKeys::ID::tmuxPiPToggle, [](const Config& c) { return c.tmuxPiP.shortcutToggle; }},
    };
    SettingsModel& settings = makeModel();
    for (const Field& field : fields) {
        SCOPED_TRACE(int(field.id));
        // Model and configuration live on through the loop, so the updates are cleared to count
        // this field's alone. A chord already given to an earlier field is still accepted for the
        // next one.
        fakes.daemon.updates.clear();
        // The second pass records the chord the field already holds. It must end the recording and
        // resume the hot keys like the first, but send no second update.
        for (int time = 0; time < 2; ++time) {
            settings.recordShortcut(field.id);
            fakes.keyCapture.press(Press{40, Shortcut::control | Shortcut::option, controlOptionK});
            EXPECT_EQ(settings.recordingShortcut(), std::nullopt);
            EXPECT_FALSE(fakes.hotKeys.isPaused());
        }
        EXPECT_EQ(field.read(onDisk()), controlOptionK);
        ASSERT_EQ(fakes.daemon.updates.size(), 1u);
        EXPECT_EQ(field.read(fakes.daemon.updates[0].config), controlOptionK);
    }
}

TEST_F(ShortcutRecorderTest, ANewRecordingOrTheModelsEndStopsTheRunningOne) {
    SettingsModel& settings = makeModel();
    settings.recordShortcut(HotKeys::ID::voice);
    // This takes over with no key press in between. The hot keys stay paused, yet ending the model
    // once must release them, so the two starts may not add up to two pauses.
    settings.recordShortcut(HotKeys::ID::polish);
    EXPECT_EQ(settings.recordingShortcut(), HotKeys::ID::polish);
    EXPECT_TRUE(fakes.hotKeys.isPaused());

    model.reset();
    EXPECT_FALSE(fakes.hotKeys.isPaused());
    EXPECT_FALSE(fakes.keyCapture.isCapturing());
}

} // namespace
} // namespace velto
