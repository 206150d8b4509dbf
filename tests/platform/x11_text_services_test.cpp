#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/user_keys.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"

#include "support/scoped_env.h"
#include "support/x11_recording_window.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

constexpr int textServicesWaitMs = 10000;

// Runs xclip on the test's display while this process keeps serving its own selections.
QByteArray xclip(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("xclip"),
                  QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard")} << arguments);
    EXPECT_TRUE(process.waitForStarted(textServicesWaitMs));
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, textServicesWaitMs));
    return process.readAllStandardOutput();
}

// An xclip that owns the clipboard with `text` until another client takes it over.
class XclipOwner final {
public:
    XclipOwner(const QByteArray& text, const Pasteboard& pasteboard) {
        const qint64 before = pasteboard.changeCount();
        process_.start(QStringLiteral("xclip"),
                       {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        process_.write(text);
        process_.closeWriteChannel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() != before; }, textServicesWaitMs));
    }
    ~XclipOwner() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(textServicesWaitMs);
        }
    }
    XclipOwner(const XclipOwner&) = delete;
    XclipOwner& operator=(const XclipOwner&) = delete;

private:
    QProcess process_;
};

class X11TextServicesTest : public ::testing::Test {
protected:
    void focusLineEdit() {
        lineEdit.clear();
        lineEdit.show();
        lineEdit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&lineEdit, textServicesWaitMs));
    }

    PlatformServices services = createLinuxPlatformServices();
    Pasteboard& pasteboard = *services.pasteboard;
    FocusedApplication& focus = *services.focusedApplication;
    QtScheduler scheduler;
    ThreadPoolExecutor executor;
    const ProcProcessTable processes;
    Clipboard clipboard{pasteboard, *services.keySynthesizer, focus, processes, executor};
    TextInserter inserter{clipboard, *services.keySynthesizer, *services.inputSources, scheduler,
                          *services.accessibilityTrust};
    QLineEdit lineEdit;
};

TEST_F(X11TextServicesTest, ForeignTextIsReadAndSurvivesASnapshotAndRestore) {
    const QString text = QStringLiteral("Grüße, 你好 ✓");
    XclipOwner owner(text.toUtf8(), pasteboard);
    EXPECT_EQ(pasteboard.string(), text);
    std::optional<Clipboard::SavedContent> saved;
    clipboard.save([&](Clipboard::SavedContent content) { saved = std::move(content); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.has_value(); }, textServicesWaitMs));
    ASSERT_TRUE(saved->snapshot) << saved->whyNot.toStdString();
    const Clipboard::Snapshot snapshot = *saved->snapshot;
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_NE(std::find(snapshot[0].begin(), snapshot[0].end(),
                        PasteboardData{PasteboardType::plainText, text.toUtf8()}),
              snapshot[0].end());

    pasteboard.write({{{PasteboardType::plainText, "temporary"}, {PasteboardType::transient, ""}}});
    const qint64 afterWrite = pasteboard.changeCount();
    EXPECT_EQ(xclip({QStringLiteral("-o")}), QByteArray("temporary"));
    const QByteArray targets = xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
    EXPECT_TRUE(targets.contains("application/x-velto-transient")) << targets.constData();

    clipboard.restore(snapshot);
    EXPECT_EQ(QString::fromUtf8(xclip({QStringLiteral("-o")})), text);
    // Own writes count once each, also after the display has reported them.
    EXPECT_EQ(pasteboard.changeCount(), afterWrite + 1);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(X11TextServicesTest, TypedTextArrivesIntactWhateverTheCharacters) {
    ASSERT_TRUE(services.accessibilityTrust->isTrusted());
    focusLineEdit();
    // Longer than one chunk, with the emoji across a chunk boundary.
    const QString text = QStringLiteral("Grüße, Привет! 你好\U0001F600 ça va? 42");
    inserter.type(text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineEdit.text() == text; }, textServicesWaitMs))
        << lineEdit.text().toStdString();
    inserter.deleteBackwards(3);
    const QString shortened = text.chopped(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineEdit.text() == shortened; }, textServicesWaitMs))
        << lineEdit.text().toStdString();
}

TEST_F(X11TextServicesTest, PasteDeliversTheTextAndLeavesThePreviousContent) {
    XclipOwner owner("previous", pasteboard);
    focusLineEdit();
    // The user still holds Alt from the shortcut that started the paste: Control-Alt-V would paste nothing.
    setUserKeyDown("Alt_L", true);

    const QString text = QStringLiteral("pasted ✓ \U0001F600");
    std::optional<TextInserter::Outcome> outcome;
    inserter.insert(text, [&](TextInserter::Outcome result, const QString&) { outcome = result; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, textServicesWaitMs));
    EXPECT_EQ(outcome, TextInserter::Outcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lineEdit.text() == text; }, textServicesWaitMs))
        << lineEdit.text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.string() == QStringLiteral("previous"); },
                                textServicesWaitMs));
    EXPECT_EQ(xclip({QStringLiteral("-o")}), QByteArray("previous"));
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());

    // The chord does not press Alt again: on the posting device it would stay down after the user let go,
    // and join every later posted key. The keyboard's next key brings back what the user still holds.
    EXPECT_FALSE(isKeyDown("Alt_L")) << "Alt is pressed again after the chord";
    setUserKeyDown("Alt_L", false);
}

TEST_F(X11TextServicesTest, SelectionIsCopiedAndThePreviousContentComesBack) {
    XclipOwner owner("previous", pasteboard);
    focusLineEdit();
    lineEdit.setText(QStringLiteral("a selected wörd"));
    lineEdit.setSelection(2, 8);
    // As a selection the user makes, the program holds the PRIMARY selection for it.
    QGuiApplication::clipboard()->setText(lineEdit.selectedText(), QClipboard::Selection);
    Selection selection(focus, clipboard, scheduler);
    std::optional<std::optional<QString>> answer;
    selection.selectedText([&](std::optional<QString> text, const QString&) { answer = std::move(text); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, textServicesWaitMs));
    EXPECT_EQ(*answer, QStringLiteral("selected"));
    EXPECT_EQ(clipboard.borrowers(), 0);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(xclip({QStringLiteral("-o")}), QByteArray("previous"));
}

TEST_F(X11TextServicesTest, TheProgramsOwnWindowIsNeverTheFocusedApplication) {
    focusLineEdit();
    EXPECT_EQ(focus.application(), std::nullopt);
    EXPECT_EQ(focus.focusedWindow(), std::nullopt);
}

// Typing into the window of a plain Xlib client, as xterm is one: it translates a key event with the keymap
// that the notices it has read so far give, those that came after the key among them.
class X11TypedKeysTest : public ::testing::Test {
protected:
    std::string typed() {
        std::string text;
        for (const X11RecordingWindow::Key& key : window.keys())
            if (key.press)
                text += key.text;
        return text;
    }

    PlatformServices services = createLinuxPlatformServices();
    KeySynthesizer& synthesizer = *services.keySynthesizer;
    X11RecordingWindow window;
};

TEST_F(X11TypedKeysTest, AWindowThatReadsItsKeysLateGetsTheCharactersTyped) {
    ASSERT_TRUE(synthesizer.typeText(QStringLiteral("/x")));
    // The window is busy for two seconds before it reads its events.
    QTest::qWait(2000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == "/x"; }, textServicesWaitMs)) << typed();
}

TEST_F(X11TypedKeysTest, AKeyGetsANewCharacterOnlyAfterTheWindowHasReadItsLastPress) {
    QString text;
    for (char16_t character = u'\u4e00'; text.size() < 60; character += 3)
        text += QChar(character);
    const qsizetype first = synthesizer.typeText(text);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, text.size()) << "more characters than keys to lend";
    // Typing the same characters again needs no key of its own.
    EXPECT_EQ(synthesizer.typeText(text.first(first)), first);
    EXPECT_EQ(synthesizer.typeText(text.sliced(first)), 0);
    // The window is busy for two seconds before it reads its events.
    QTest::qWait(2000);
    const std::string expected = (text.first(first) + text.first(first)).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed() == expected; }, textServicesWaitMs)) << typed();

    synthesizer.notePostedInputRead(synthesizer.postedInputMark());
    EXPECT_EQ(synthesizer.typeText(text.sliced(first, 5)), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == expected + text.sliced(first, 5).toStdString(); },
                                textServicesWaitMs))
        << typed();
}

TEST_F(X11TypedKeysTest, ACharacterTypedAgainAfterANewKeymapArrives) {
    ASSERT_TRUE(synthesizer.typeText(QStringLiteral("/")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed() == "/"; }, textServicesWaitMs)) << typed();
    // Loading the layout again replaces the keymap, and with it the character of the key that typed.
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    ASSERT_TRUE(setxkbmap.waitForFinished(textServicesWaitMs) && setxkbmap.exitCode() == 0);
    ASSERT_TRUE(synthesizer.typeText(QStringLiteral("/")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed() == "//"; }, textServicesWaitMs)) << typed();
}

// Two agents on one display, as two users' sessions sharing it have, told apart by their runtime directories:
// neither lends a keycode the other has lent, whether it took its spare keycodes before or after.
TEST(X11TypedKeysOfTwoAgents, NeitherLendsAKeycodeTheOtherHasLent) {
    const auto hasKeysym = [](const char* name) { return X11RecordingWindow::keycodeOf(name) != 0; };
    const auto display = std::make_shared<X11Display>();
    const auto ledger = std::make_shared<PostedKeyLedger>();
    std::optional<ScopedEnv> runtime;
    runtime.emplace("XDG_RUNTIME_DIR", "/run/user/first-agent");
    X11KeySynthesizer first(display, ledger);
    ASSERT_EQ(first.typeText(QStringLiteral("ä")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasKeysym("adiaeresis"); }, textServicesWaitMs));
    // A new keymap takes the character off the keycode; the first agent lends it again when it types it.
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
    ASSERT_TRUE(setxkbmap.waitForFinished(textServicesWaitMs) && setxkbmap.exitCode() == 0);
    ASSERT_FALSE(hasKeysym("adiaeresis"));

    runtime.emplace("XDG_RUNTIME_DIR", "/run/user/second-agent");
    X11KeySynthesizer second(display, ledger);
    ASSERT_EQ(second.typeText(QStringLiteral("ö")), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasKeysym("odiaeresis"); }, textServicesWaitMs));
    // The first agent took its spare keycodes before the second lent one of them.
    runtime.emplace("XDG_RUNTIME_DIR", "/run/user/first-agent");
    ASSERT_EQ(first.typeText(QStringLiteral("äü")), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasKeysym("adiaeresis") && hasKeysym("udiaeresis"); },
                                textServicesWaitMs));
    EXPECT_TRUE(hasKeysym("odiaeresis")) << "the agents lent the same keycode";
}

} // namespace
} // namespace velto::test
