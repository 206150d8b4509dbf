/*
 * Covers the settings model's other editors: the list of triggers with its warnings, the
 * integration switches, the Ghostty automation permission, text modes, ignored applications and
 * clearing the clipboard. A test sets up the fakes, since the model reads its state from them,
 * then calls one editor and checks the model, the file on disk and what the fakes recorded.
 * Background work waits in the fake executor until runPending, and questions to the user are
 * answered by the fake's preset answer.
 */
#include "velto/settings/model/settings_model_fixture.h"

#include "velto/settings/localization/localization.h"

#include <QFile>

namespace velto {
namespace {

// Given to several features at once on purpose, so that they clash or fail together.
const Shortcut hyperK{40, Shortcut::hyper, QStringLiteral("⌃⌥⇧⌘K")};

TEST_F(SettingsModelTest, TheTriggerOverviewListsTheActiveTriggersByGestureOrShortcut) {
    Config& c = fakes.daemon.running;
    c.leader.enabled = true;
    c.leader.key = ModifierKey::rightCommand;
    c.voice.enabled = true;
    // Hold-to-talk needs a key to hold, so the voice row below shows the tapped key and no
    // shortcut although one is set.
    c.voice.holdToTalk = true;
    c.voice.shortcut = hyperK;
    c.polish.enabled = true;
    c.polish.shortcut = hyperK;
    c.clipboard.enabled = true;
    // Enabled but without a shortcut, the clipboard has no trigger and gets no row in the list.
    c.clipboard.shortcut = std::nullopt;
    SettingsModel& settings = makeModel();

    using Trigger = SettingsModel::Trigger;
    // The order counts as well as the contents. One leader key gives two rows, a tap for the
    // normal mode and a double tap for the sticky one.
    const QList<SettingsModel::GestureUse> expected{
        {"leader", Trigger{KeyGesture::tap(ModifierKey::rightCommand), false, std::nullopt},
         "Leader Mode (Vim Which-Key)"},
        {"leaderSticky", Trigger{KeyGesture::doubleTap(ModifierKey::rightCommand), false, std::nullopt},
         "Leader Mode (Sticky / Pinned)"},
        {"voice", Trigger{KeyGesture::tap(ModifierKey::rightOption), true, std::nullopt},
         "Voice input (PTT dual mode)"},
        {"polish", Trigger{KeyGesture{c.polish.gesture, c.polish.key}, false, "Hyper K"},
         "Floating box / polish"},
    };
    EXPECT_EQ(settings.gestureUses(), expected);
}

TEST_F(SettingsModelTest, TriggerWarningsNameClashesInPrecedenceOrderThenFailedShortcuts) {
    struct Case {
        const char* name;
        std::function<void(Config&)> setUp;
        QStringList expected;
    };
    // Leaves voice and polish with gestures only and the clipboard off, so a warning can come only
    // from the two gestures given.
    const auto gestures = [](Config& c, TapKind voice, ModifierKey voiceKey, TapKind polish, ModifierKey polishKey) {
        c.voice.enabled = c.polish.enabled = true;
        c.clipboard.enabled = false;
        c.voice.shortcut = c.polish.shortcut = std::nullopt;
        c.voice.gesture = voice;
        c.voice.key = voiceKey;
        c.polish.gesture = polish;
        c.polish.key = polishKey;
    };
    const Case cases[] = {
        {"double tap against tap of one key",
         [&](Config& c) {
             // A tap and a double tap of one key still count as sharing a trigger: the key
             // decides, not the kind of tap.
             gestures(c, TapKind::doubleTap, ModifierKey::rightOption, TapKind::tap, ModifierKey::rightOption);
         },
         {"Voice input and Floating box share a trigger; voice input wins."}},
        {"double taps of two keys",
         [&](Config& c) {
             gestures(c, TapKind::doubleTap, ModifierKey::rightCommand, TapKind::doubleTap, ModifierKey::rightOption);
         },
         {}},
        {"equal shortcuts",
         [](Config& c) {
             // With voice out of the way, the clash is between the two shortcuts, and the floating
             // box comes before the clipboard.
             c.voice.enabled = false;
             c.polish.enabled = c.clipboard.enabled = true;
             c.polish.shortcut = c.clipboard.shortcut = hyperK;
         },
         {"Floating box and Clipboard history share a trigger; floating box wins."}},
        {"a shortcut against a gesture",
         [&](Config& c) {
             gestures(c, TapKind::tap, ModifierKey::rightOption, TapKind::tap, ModifierKey::rightOption);
             // The shortcut replaces the voice gesture, so the equal taps set just above no longer
             // meet.
             c.voice.shortcut = hyperK;
         },
         {}},
        {"a disabled feature",
         [&](Config& c) {
             gestures(c, TapKind::tap, ModifierKey::rightOption, TapKind::tap, ModifierKey::rightOption);
             c.polish.enabled = false;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults, so settings from the case before cannot cause or
        // hide a warning.
        Config config;
        c.setUp(config);
        fakes.daemon.running = config;
        EXPECT_EQ(makeModel().triggerWarnings(), c.expected);
    }

    // Marks the shortcut as held by another application, so both registrations below fail. The
    // Tmux PiP one is made first, yet the voice warning is expected first: the order does not
    // follow the registrations.
    fakes.globalHotKeys.heldElsewhere = {{hyperK.keyCode, hyperK.modifiers}};
    fakes.hotKeys.set(HotKeys::ID::tmuxPiPToggle, hyperK, [] {});
    fakes.hotKeys.set(HotKeys::ID::voice, hyperK, [] {});
    fakes.daemon.running = Config{};
    fakes.daemon.running.clipboard.enabled = false;
    SettingsModel& settings = makeModel();
    settings.refreshPolish();
    EXPECT_EQ(settings.triggerWarnings(), (QStringList{"Voice input: the shortcut is taken by another app.",
                                                       "Tmux PiP: the shortcut is taken by another app."}));
}

TEST_F(SettingsModelTest, IntegrationSwitchesKeepTheBinaryOverrideAndReadTheStateAgain) {
    home.write("bin/tmux", "#!/bin/sh\n");
    // Marks the script as executable, as a real tmux would be.
    QFile::setPermissions(home.file("bin/tmux"), QFile::ReadOwner | QFile::ExeOwner);
    fakes.daemon.running.integrations.tmux.binary = home.file("bin/tmux");
    // The file holds what the agent runs with, as it does once the agent has read it.
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    SettingsModel& settings = makeModel();

    settings.setEnabled(MultiplexerKind::tmux, true);
    EXPECT_EQ(settings.binary(MultiplexerKind::tmux), home.file("bin/tmux"));
    settings.setEnabled(MultiplexerKind::tmux, false);
    // Switching off changes only the switch. The path stays in the configuration for the next
    // time, while binary() reports none as long as the integration is off.
    EXPECT_EQ(settings.config().integrations.tmux.binary, home.file("bin/tmux"));
    EXPECT_FALSE(settings.binary(MultiplexerKind::tmux));

    settings.setShellHookEnabled(true);
    EXPECT_TRUE(onDisk().integrations.shellHook.enabled);
}

TEST_F(SettingsModelTest, GhosttyAutomationIsAskedForUnlessDenied) {
    // A process number makes Ghostty count as running; its value has no meaning for the test.
    fakes.ghostty.ghosttyPid = 4242;
    fakes.ghostty.permission = GhosttyScripting::Automation::denied;
    SettingsModel& settings = makeModel();
    settings.setGhosttyEnabled(true);
    // Not read yet: asked for in the background, then read again.
    fakes.executor.runPending();
    EXPECT_EQ(settings.ghosttyAutomation(), GhosttyScripting::Automation::denied);
    // Finding the permission denied while switching on must not open the system settings by
    // itself.
    EXPECT_TRUE(fakes.systemSettings.opened.empty());

    // The refusal is known by now, so asking again would be useless: nothing is queued, and the
    // page where the user can change it is opened instead.
    settings.requestGhosttyAutomation();
    EXPECT_EQ(fakes.executor.pendingCount(), 0u);
    ASSERT_EQ(fakes.systemSettings.opened.size(), 1u);
    EXPECT_TRUE(fakes.systemSettings.opened[0].toString().endsWith("Privacy_Automation"));

    settings.setGhosttyEnabled(false);
    // Switching off also drops the permission read before, so an old reading cannot be shown
    // later.
    EXPECT_FALSE(settings.ghosttyAutomation());
}

TEST_F(SettingsModelTest, TextModesAndIgnoredApplicationsGoThroughTheEditPath) {
    SettingsModel& settings = makeModel();
    settings.setTextMode("org.gnome.TextEditor", TextMode::box);
    EXPECT_EQ(onDisk().textModes.at("org.gnome.TextEditor"), TextMode::box);
    // nullopt removes the entry from the map instead of storing a default mode for the
    // application.
    settings.setTextMode("org.gnome.TextEditor", std::nullopt);
    EXPECT_FALSE(onDisk().textModes.contains("org.gnome.TextEditor"));

    notices.clear();
    settings.addIgnoredApp("org.keepassxc.KeePassXC");
    settings.addIgnoredApp("org.keepassxc.KeePassXC");
    EXPECT_EQ(settings.config().clipboard.ignoredApps, std::vector<QString>{"org.keepassxc.KeePassXC"});
    // The repeated add leaves the list at one entry but still gives a notice, so two calls make
    // two notices.
    EXPECT_EQ(notices.count("clipboardStats"), 2);
    settings.removeIgnoredApp("org.keepassxc.KeePassXC");
    EXPECT_TRUE(onDisk().clipboard.ignoredApps.empty());
}

TEST_F(SettingsModelTest, ClearingTheClipboardAsksFirst) {
    SettingsModel& settings = makeModel();
    settings.setLanguage(AppLanguage::en);
    fakes.answer = false;
    // true clears only the entries that are not pinned, and false clears them all, as the two
    // question texts below show. Here the user declines, so the clipboard is never told.
    settings.clearClipboard(true);
    EXPECT_TRUE(fakes.clipboard.clears.empty());

    fakes.answer = true;
    fakes.clipboard.storedStats = {3, 120};
    settings.clearClipboard(false);
    EXPECT_EQ(fakes.clipboard.clears, std::vector<bool>{false});
    // The fake keeps its preset count after a clear, so the 3 shows that the model read the
    // statistics again.
    EXPECT_EQ(settings.clipboardStats().count, 3);

    // The declined question counts too. The check stops the test before the list is indexed.
    ASSERT_EQ(fakes.questions.size(), 2u);
    EXPECT_EQ(fakes.questions[0].message, "Clear the clipboard history?");
    EXPECT_EQ(fakes.questions[0].informativeText, "Pinned entries are kept. This cannot be undone.");
    EXPECT_EQ(fakes.questions[1].message, "Clear the whole clipboard history?");
    EXPECT_EQ(fakes.questions[1].informativeText, "Pinned entries are deleted too. This cannot be undone.");
    EXPECT_EQ(fakes.questions[1].confirm, "Clear");
    EXPECT_EQ(fakes.questions[1].cancel, "Cancel");
}

TEST_F(SettingsModelTest, TheClearQuestionIsAskedInTheWindowsLanguage) {
    SettingsModel& settings = makeModel();
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        SCOPED_TRACE(language.name);
        settings.setLanguage(language.value);
        // Starts each language with an empty list, so that the two indexes below mean this round's
        // questions.
        fakes.questions.clear();
        settings.clearClipboard(true);
        settings.clearClipboard(false);
        ASSERT_EQ(fakes.questions.size(), 2u);
        const auto own = [&](const char* key) {
            return Localization::string(QString::fromLatin1(key), language.value);
        };
        const AlertQuestion& unpinned = fakes.questions[0];
        const AlertQuestion& all = fakes.questions[1];
        EXPECT_EQ(unpinned.message, own("clip.clear_ask_unpinned"));
        EXPECT_EQ(unpinned.informativeText, own("clip.clear_info_unpinned"));
        EXPECT_EQ(all.message, own("clip.clear_ask_all"));
        EXPECT_EQ(all.informativeText, own("clip.clear_info_all"));
        EXPECT_EQ(all.confirm, own("clip.clear_confirm"));
        EXPECT_EQ(all.cancel, own("common.cancel"));
        // The checks against own() would also pass if a translation were missing and the English
        // text came back from both sides. This one catches that.
        if (language.value != AppLanguage::en) {
            EXPECT_NE(all.message, QStringLiteral("Clear the whole clipboard history?"));
        }
    }
}

} // namespace
} // namespace velto
