/*
 * Checks how the settings model takes in outside state and what its save and request actions leave
 * behind. The tests put values into the fakes, call a refresh or an action, then compare the
 * model's getters with the calls and updates the fakes recorded. Some changes arrive without a
 * refresh, through a notification, the event loop or the fake scheduler, and there the test
 * delivers them before it looks.
 */
#include "velto/settings/model/settings_model_fixture.h"

#include "support/expected_messages.h"
#include "velto/config/credentials.h"
#include "velto/multiplexers/hook_signals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace velto {
namespace {

TEST_F(SettingsModelTest, ReloadReadsTheConfigurationThenEveryStatusInOrder) {
    SettingsModel& settings = makeModel();
    // The fakes change after the model is made, so the values checked below have to come from the
    // reload.
    fakes.daemon.running.safariPiP.enabled = true;
    fakes.inputSources.setSources({test::keyboardSource("xkb:us", "English (US)")});
    fakes.loginItem.installed = true;
    fakes.trust.trusted = true;
    fakes.keys.current = Status::running;
    fakes.credentials.set("key", "elevenlabs");
    fakes.credentials.set("key", "openrouter");
    fakes.browserExtension.current = SafariExtension::State::on;

    settings.reload();

    const QStringList expected{"config",       "sources",          "launchAtLogin",  "focusSignalInstalled",
                               "accessibilityGranted", "keyStatus", "elevenLabsKeyStored", "openRouterKeyStored",
                               "clipboardStats", "safariExtension"};
    // Keeps the first appearance of each expected notice and drops repeats and other notices. For
    // example, config, sources, config becomes config, sources. The comparison therefore fails on
    // a missing notice as well as on a wrong order.
    QStringList seen;
    for (const QString& notice : notices)
        if (expected.contains(notice) && !seen.contains(notice))
            seen << notice;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(settings.sources(), (QList<SettingsModel::Source>{{"xkb:us", "English (US)"}}));
    // Reloading also asks for the model list. The request is left unanswered here.
    EXPECT_EQ(fakes.models.requests.size(), 1u);
    // Nothing was saved or sent.
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

TEST_F(SettingsModelTest, WithoutIntegrationsDetectionEmptiesThePanesAtOnce) {
    SettingsModel& settings = makeModel();
    settings.refreshDetection();
    // The executor is never run in this test, so the results below must be in place when the call
    // returns.
    EXPECT_EQ(fakes.executor.pendingCount(), 0u);
    EXPECT_TRUE(settings.panes().isEmpty());
    EXPECT_FALSE(settings.ghosttyAutomation());
    // Each kind is listed with false, not left out. The last focus signals below differ: a kind
    // without a signal has no entry there.
    EXPECT_EQ(settings.focusSignalInstalled(),
              (std::map<MultiplexerKind, bool>{{MultiplexerKind::zellij, false}, {MultiplexerKind::tmux, false}}));

    const QDateTime at(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    Signals::record(fakes.defaults, "tmux", at);
    settings.refreshDetection();
    EXPECT_EQ(settings.lastFocusSignal(), (std::map<MultiplexerKind, QDateTime>{{MultiplexerKind::tmux, at}}));
}

TEST_F(SettingsModelTest, TheLastGestureIsItsGestureAndItsTimeAndFollowsTheKeyEngine) {
    SettingsModel& settings = makeModel();
    settings.refreshKeys();
    EXPECT_FALSE(settings.lastGesture());

    fakes.keys.current = Status::running;
    fakes.keys.last = KeyEngineStatus::LastGesture{KeyGesture::doubleTap(ModifierKey::rightOption),
                                                   QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))};
    // The notification alone must bring the new status and gesture into the model, as no
    // refreshKeys follows.
    fakes.keys.notifyChanged();
    EXPECT_EQ(settings.keyStatus(), Status::running);
    ASSERT_TRUE(settings.lastGesture());
    EXPECT_EQ(settings.lastGesture()->gesture, KeyGesture::doubleTap(ModifierKey::rightOption));
    // Looks for minutes and seconds only, so the check holds whether the hour is shown as 14 or as
    // 2.
    EXPECT_TRUE(settings.lastGesture()->time.contains("05:09")) << settings.lastGesture()->time.toStdString();

    // The fake key engine outlives the model. An observer left behind would be called on a
    // destroyed object at the next change.
    model.reset();
    EXPECT_FALSE(fakes.keys.hasObservers());
}

TEST_F(SettingsModelTest, ABlankStoredKeytermIsCleanedAndSavedOnce) {
    // One entry is empty and one has a leading space: the first must be dropped and the second
    // trimmed to "beta".
    fakes.daemon.running.voice.keyterms = {"alpha", "", " beta"};
    SettingsModel& settings = makeModel();
    settings.refreshVoice();
    EXPECT_EQ(settings.config().voice.keyterms, (std::vector<QString>{"alpha", "beta"}));
    EXPECT_EQ(onDisk().voice.keyterms, (std::vector<QString>{"alpha", "beta"}));
    // The list is clean by now, so this refresh must not save. Otherwise each visit would send the
    // same configuration again.
    settings.refreshVoice();
    EXPECT_EQ(fakes.daemon.updates.size(), 1u);
}

TEST_F(SettingsModelTest, KeysOfOnlySpacesAreNotStoredAndTheDraftStays) {
    SettingsModel& settings = makeModel();
    settings.setElevenLabsKeyDraft("   ");
    settings.saveElevenLabsKey();
    settings.setOpenRouterKeyDraft(" \n ");
    settings.saveOpenRouterKey();
    EXPECT_EQ(settings.elevenLabsKeyDraft(), "   ");
    EXPECT_EQ(settings.openRouterKeyDraft(), " \n ");
    EXPECT_FALSE(fakes.credentials.get("elevenlabs"));
    EXPECT_FALSE(fakes.credentials.get("openrouter"));

    // Spaces and line breaks around a key are cut before it is stored, so " or-1\n" becomes
    // "or-1". The draft is emptied once the key is stored; a blank draft above was left as typed.
    settings.setElevenLabsKeyDraft(" sk-1 ");
    settings.saveElevenLabsKey();
    settings.setOpenRouterKeyDraft(" or-1\n");
    settings.saveOpenRouterKey();
    EXPECT_EQ(fakes.credentials.get("elevenlabs"), "sk-1");
    EXPECT_EQ(fakes.credentials.get("openrouter"), "or-1");
    EXPECT_TRUE(settings.elevenLabsKeyDraft().isEmpty());
    EXPECT_TRUE(settings.elevenLabsKeyStored());
    EXPECT_TRUE(settings.openRouterKeyStored());
}

TEST_F(SettingsModelTest, AKeyThatCannotBeStoredStaysInItsField) {
    SettingsModel& settings = makeModel();
    // A folder where the credentials file's lock belongs: no save can take it.
    const QString lock = QFileInfo(Keychain::defaultPath()).path() + "/.credentials.json.lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    // Set up before the saves, so that it is in place when they report their failure.
    const test::ExpectMessages expected({QStringLiteral("Cannot save the credentials")});
    settings.setOpenRouterKeyDraft("or-1");
    settings.saveOpenRouterKey();
    settings.setElevenLabsKeyDraft("sk-1");
    settings.saveElevenLabsKey();
    // The typed key must survive a failed save, or the user would have to find and enter it again.
    EXPECT_EQ(settings.openRouterKeyDraft(), "or-1");
    EXPECT_EQ(settings.elevenLabsKeyDraft(), "sk-1");
    EXPECT_FALSE(settings.openRouterKeyStored());
    EXPECT_FALSE(settings.elevenLabsKeyStored());
}

TEST_F(SettingsModelTest, TheModelListIsFetchedUntilAFetchSucceedsAndAFailureKeepsTheList) {
    SettingsModel& settings = makeModel();
    settings.loadModels();
    // A failed fetch does not count as loaded, which is why the next loadModels asks again.
    fakes.models.answer(std::nullopt);
    EXPECT_TRUE(settings.openRouterModels().isEmpty());

    settings.loadModels();
    settings.loadModels();
    // The newer request replaces the older one, whose answer no longer counts.
    fakes.models.answer(QStringList{"old/model"});
    fakes.models.answer(QStringList{"a/model", "b/model"});
    EXPECT_EQ(settings.openRouterModels(), (QStringList{"a/model", "b/model"}));

    // Three requests were made and three answers used them up. The list is loaded now, so a fourth
    // request would show up as one still waiting.
    settings.loadModels();
    EXPECT_TRUE(fakes.models.requests.empty());
}

TEST_F(SettingsModelTest, LaunchAtLoginShowsWhatReallyHappened) {
    SettingsModel& settings = makeModel();
    fakes.loginItem.installable = false;
    settings.setLaunchAtLogin(true);
    // The switch was turned on but reads false, because the model shows the outcome of the
    // installation and not the wish. The attempt itself is still made, with the program's path.
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_EQ(fakes.loginItem.installs, QStringList{"/opt/velto/bin/velto"});

    fakes.loginItem.installable = true;
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(settings.launchAtLogin());
}

TEST_F(SettingsModelTest, APreviewerIsRegisteredAgainOnlyWhileItsSectionIsOn) {
    fakes.daemon.running.markdown.enabled = true;
    SettingsModel& settings = makeModel();
    settings.refreshMarkdown();
    settings.refreshJSON();
    // Both refreshes ran, but just the markdown section was switched on, so the JSON one must add
    // nothing.
    EXPECT_EQ(fakes.previewers.registered, std::vector<QString>{"com.korvane.velto.markdown"});
}

TEST_F(SettingsModelTest, TheMicrophoneIsAskedForOnlyWhileUndecided) {
    SettingsModel& settings = makeModel();
    settings.requestMicrophone();
    ASSERT_EQ(fakes.microphone.requests.size(), 1u);
    fakes.microphone.status = Microphone::Access::Granted;
    fakes.microphone.answerAll(true);
    // The answer may reach the model through the event loop, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.microphoneStatus() == Microphone::Access::Granted; }));

    // After a refusal the system settings are opened in place of another question. The earlier
    // request was consumed by answerAll, so a count of zero below means that no new one was made.
    fakes.microphone.status = Microphone::Access::Denied;
    settings.requestMicrophone();
    EXPECT_EQ(settings.microphoneStatus(), Microphone::Access::Denied);
    EXPECT_EQ(fakes.systemSettings.opened.size(), 1u);
    EXPECT_EQ(fakes.microphone.requests.size(), 0u);
}

TEST_F(SettingsModelTest, AccessibilityTrustIsReadAgainWhenTheSystemSaysItChanged) {
    SettingsModel& settings = makeModel();
    fakes.trust.trusted = true;
    fakes.trust.notifyMayHaveChanged();
    // Fake time moves on by 500 ms, so a reading delayed after the notification has run before the
    // check.
    fakes.scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_TRUE(settings.accessibilityGranted());
}

TEST_F(SettingsModelTest, TheThemeIsSavedAndAppliedToThePanelsEvenWhenUnchanged) {
    SettingsModel& settings = makeModel();
    settings.updateTheme(settings.config().theme);
    // An unchanged theme sends no update to the daemon, but it is still handed to the panels once.
    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_EQ(fakes.themes, std::vector{settings.config().theme});
}

} // namespace
} // namespace velto
