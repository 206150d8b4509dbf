// The built agent's key engine at the speed of macro keys and programmable keyboards: `velto run` on a
// private display under a window manager, the user's keys sent from the X server's own keyboard (not the
// device that programs' synthetic keys come from) in one burst or a few milliseconds apart, into a line edit
// of the test's own that logs every key with its modifiers, into xterm and into another program's GTK entry.
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/child_process.h"
#include "support/line_edit_program.h"
#include "support/recording_terminal.h"
#include "support/user_desktop_test.h"
#include "support/x11_keymap.h"
#include "support/x11_recording_window.h"

#include <QKeySequence>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>
#include <QTest>

#include <csignal>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace velto {
namespace {

using namespace std::chrono_literals;

constexpr int keySpeedWaitMs = 30000;
// The key after each burst: once the line edit has it, everything typed before it has arrived or is lost.
constexpr const char* markKey = "F12";
// The gaps between keys at which the sequences of slash switching are typed: a macro's, a fast typist's, a
// slow one's.
constexpr std::chrono::milliseconds slashTypingGaps[] = {0ms, 1ms, 3ms, 8ms, 15ms, 40ms};

struct KeyEvent {
    const char* keysym;
    bool down;
};

// Events the device sends together. A key's press and release go together: a busy machine would otherwise
// stretch the gap between them into a hold that the server repeats (after 660 ms).
using Stroke = std::vector<KeyEvent>;

std::vector<Stroke> typing(std::initializer_list<const char*> keys) {
    std::vector<Stroke> strokes;
    for (const char* key : keys)
        strokes.push_back({{key, true}, {key, false}});
    return strokes;
}

// Each key pressed before the one before it is released, as fast typists and some keyboards' macros do.
std::vector<Stroke> rollingOver(std::initializer_list<const char*> keys) {
    std::vector<Stroke> strokes;
    const char* previous = nullptr;
    for (const char* key : keys) {
        Stroke stroke{{key, true}};
        if (previous)
            stroke.push_back({previous, false});
        strokes.push_back(stroke);
        previous = key;
    }
    if (previous)
        strokes.push_back({{previous, false}});
    return strokes;
}

std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The X server's own keyboard device (Xvfb's, not one that the XTest extension adds), whose keys XTest can
// also press: the keys of a real keyboard, as apart from those that programs post.
XDevice* userKeyboard(Display* display) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int id = -1;
    for (int i = 0; i < count && id < 0; ++i) {
        if (devices[i].use == XISlaveKeyboard && !std::strstr(devices[i].name, "XTEST"))
            id = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return id < 0 ? nullptr : XOpenDevice(display, static_cast<XID>(id));
}

// Where the user's keys come from: the X server's own keyboard, or another client that types through the
// XTest extension's own device (an on-screen keyboard, a remote desktop, a script), as the agent's own keys do.
enum class KeySource { keyboard, xtestClient };

// Sends the strokes from the source, on one connection: with no gap all in one write, otherwise each `gap`
// after the one before.
void sendKeys(const std::vector<Stroke>& strokes, std::chrono::milliseconds gap,
              KeySource source = KeySource::keyboard) {
    const X11Display user;
    XDevice* keyboard = source == KeySource::keyboard ? userKeyboard(user.get()) : nullptr;
    ASSERT_TRUE(keyboard || source == KeySource::xtestClient);
    for (const Stroke& stroke : strokes) {
        for (const KeyEvent& event : stroke) {
            const unsigned keycode = test::X11RecordingWindow::keycodeOf(event.keysym);
            if (keyboard)
                XTestFakeDeviceKeyEvent(user.get(), keyboard, keycode, event.down ? True : False, nullptr, 0,
                                        CurrentTime);
            else
                XTestFakeKeyEvent(user.get(), keycode, event.down ? True : False, CurrentTime);
        }
        if (gap > 0ms) {
            XFlush(user.get());
            std::this_thread::sleep_for(gap);
        }
    }
    XSync(user.get(), False);
    if (keyboard)
        XCloseDevice(user.get(), keyboard);
}

// Locks the first layout group, as a switch of the layout by another program does.
void lockFirstLayout() {
    const X11Display user;
    XkbLockGroup(user.get(), XkbUseCoreKbd, 0);
    XSync(user.get(), False);
}

// The slash of a layout that types it with Shift (the Russian layout's Shift+backslash), pressed at a line
// start and held; and its release.
std::vector<Stroke> heldShiftedSlash(const char* key) {
    return typing({"Return"}) + std::vector<Stroke>{{{"Shift_L", true}, {key, true}}};
}
std::vector<Stroke> releasedShiftedSlash(const char* key) {
    return {{{key, false}, {"Shift_L", false}}};
}

class KeySpeedEndToEnd : public test::UserDesktopTest {
protected:
    void startAgent(const Config& config, const QString& windowLayout) {
        home.write(".config/velto/config.json", encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Key engine           : running")) << agentLog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == windowLayout; }, keySpeedWaitMs))
            << currentLayout().value_or(QString()).toStdString();
    }

    // Starts the agent with the layouts `us,<second>`, a rule that gives the application `applicationId` (the
    // focused window's) the second and slash switching in it to the first, and waits until a slash switches;
    // the window is in the second again. `typeASlashLine` types a line of the slash key alone into the window,
    // beginning and ending it with Return, and gives what the window shows of the line.
    void startSlashSwitching(const QString& second, const QString& applicationId,
                             std::function<QString()> typeASlashLine) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                    {QStringLiteral("-layout"), QStringLiteral("us,") + second}),
                  0);
        secondId = QStringLiteral("xkb:") + second;
        slashConfig.defaultInputSource = "xkb:us";
        slashConfig.rules = {{applicationId, secondId}};
        slashConfig.slashSwitch.enabled = true;
        slashConfig.slashSwitch.apps = {applicationId};
        slashLine = std::move(typeASlashLine);
        ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());
    }

    // The same in the test's line edit.
    void startSlashSwitching(const QString& second) {
        ASSERT_NO_FATAL_FAILURE(startSlashSwitching(second, window.applicationId(), [this] {
            keysFrom(typing({"Return", "slash", "Return"}), 0ms);
            return window.text();
        }));
    }

    // Starts the agent with the configuration startSlashSwitching() made, as that does.
    void startSlashSwitchingAgent() {
        ASSERT_NO_FATAL_FAILURE(startAgent(slashConfig, secondId));
        ASSERT_EQ(slashLine(), QStringLiteral("/")) << agentLog();
        ASSERT_TRUE(secondLayoutAgain()) << agentLog();
    }

    bool secondLayoutAgain() {
        return QTest::qWaitFor([&] { return currentLayout() == secondId; }, keySpeedWaitMs);
    }

    // Sends the strokes and the mark after them; the keys the line edit got before the mark, as their
    // shortcut texts ("Ctrl+Alt+Shift+G").
    std::vector<std::string> keysFrom(const std::vector<Stroke>& strokes, std::chrono::milliseconds gap,
                                      KeySource source = KeySource::keyboard) {
        const auto markArrived = [&] {
            return !window.keys().empty() && window.keys().back() == Qt::Key_F12;
        };
        // Whatever came before has arrived once a mark has: one sent now, not the last burst's.
        window.clearKeys();
        sendKeys(typing({markKey}), 0ms);
        EXPECT_TRUE(QTest::qWaitFor(markArrived, keySpeedWaitMs)) << keysArrived() << "\n" << agentLog();
        window.clear();
        window.clearKeys();
        sendKeys(strokes + typing({markKey}), gap, source);
        EXPECT_TRUE(QTest::qWaitFor(markArrived, keySpeedWaitMs)) << keysArrived() << "\n" << agentLog();
        std::vector<std::string> keys;
        for (const QKeyCombination& chord : window.chords()) {
            if (chord.key() != Qt::Key_F12)
                keys.push_back(QKeySequence(chord).toString().toStdString());
        }
        return keys;
    }

    // The keys the line edit got since they were last cleared, marks too, each with the server's time of its
    // event, for a failure's message.
    std::string keysArrived() const {
        QStringList keys;
        for (std::size_t i = 0; i < window.chords().size(); ++i) {
            keys << QKeySequence(window.chords()[i]).toString() + u'@' +
                        (i < window.times().size() ? QString::number(window.times()[i])
                                                   : QStringLiteral("?"));
        }
        return "keys arrived: [" + keys.join(QStringLiteral(", ")).toStdString() + "]";
    }

    // Releases the slash held with Shift and sends the mark right after, in one burst, and waits for the
    // mark.
    void releaseSlashAndMark(const char* key) {
        const unsigned long sentAfter = test::serverTime();
        sendKeys(releasedShiftedSlash(key) + typing({markKey}), 0ms);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window.keys().empty() && window.keys().back() == Qt::Key_F12; }, keySpeedWaitMs))
            << "sent after " << sentAfter << "; " << keysArrived() << "\n"
            << agentLog();
    }

    std::string agentLog() {
        return agent ? (agent->lines().join('\n') + u'\n' + agent->errors()).toStdString() : std::string();
    }

    // Starts xterm and the agent with the layouts `us,<second>`, a rule that gives xterm the second and slash
    // switching in it to the American one; xterm is in the second layout.
    void startXtermSlashSwitching(const QString& second = QStringLiteral("ru")) {
        const test::TerminalKind& kind = test::terminalKinds().at(0);
        xterm = std::make_unique<test::RecordingTerminal>(kind, QStringLiteral("ready"),
                                                          home.file(QStringLiteral("received")));
        ASSERT_TRUE(xterm->waitUntilShown());
        // The line's Return has reached the program before anything else is typed: the layout may come back
        // before the terminal has passed it on.
        ASSERT_NO_FATAL_FAILURE(
            startSlashSwitching(second, QString::fromLatin1(kind.applicationId), [this] {
                const QString line = QString::fromUtf8(bytesFrom(typing({"Return", "slash", "Return"}), 0ms));
                return line.startsWith(u'\n') && line.endsWith(u'\n') ? line.mid(1).chopped(1) : line;
            }));
    }

    // The bytes the program in xterm reads for the strokes and the mark after them.
    QByteArray bytesFrom(const std::vector<Stroke>& strokes, std::chrono::milliseconds gap,
                         KeySource source = KeySource::keyboard) {
        const qsizetype before = xterm->received().size();
        sendKeys(strokes + typing({markKey}), gap, source);
        // The last burst's mark ends what the program has read until this one's comes.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QByteArray received = xterm->received();
                return received.size() >= before + xtermMark.size() && received.endsWith(xtermMark);
            },
            keySpeedWaitMs))
            << xterm->received().toStdString() << agentLog();
        const QByteArray bytes = xterm->received().mid(before);
        return bytes.left(bytes.size() - xtermMark.size());
    }

    // What xterm sends for the mark key.
    const QByteArray xtermMark = QByteArrayLiteral("\x1b[24~");

    // Starts another program's GTK entry, which takes the keys from the X keyboard with no input method, and
    // the agent as startSlashSwitching() does, with the rule and slash switching for the entry's application.
    void startGtkEntrySlashSwitching(const QString& second) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GTK_IM_MODULE"), QStringLiteral("gtk-im-context-simple"));
        environment.remove(QStringLiteral("XMODIFIERS"));
        entry.emplace(test::LineEditProgram::Toolkit::gtk, home.file(QStringLiteral("entry")), environment);
        ASSERT_TRUE(entry->waitUntilFocused());
        // The application the agent will see in the entry's window, as it tells it.
        const X11FocusedApplication focused(std::make_shared<X11Display>());
        std::optional<ApplicationTarget> application;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                application = focused.application();
                return application && application->pid == entry->processId();
            },
            keySpeedWaitMs));
        ASSERT_TRUE(application->bundleId);
        ASSERT_NO_FATAL_FAILURE(startSlashSwitching(second, *application->bundleId, [this] {
            return entryTextFrom(typing({"Return", "slash", "Return"}), 0ms);
        }));
    }

    // The text the strokes leave in the GTK entry, which is emptied before them: they and a mark after them
    // are sent, and the text is read once the mark has come. A key that came after the mark leaves it in the
    // text.
    QString entryTextFrom(const std::vector<Stroke>& strokes, std::chrono::milliseconds gap) {
        EXPECT_TRUE(test::signalProcess(entry->processId(), SIGUSR1));
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry->text().isEmpty(); }, keySpeedWaitMs))
            << entry->text().toStdString();
        sendKeys(strokes + typing({entryMarkKey}), gap);
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry->text().contains(entryMark); }, keySpeedWaitMs))
            << entry->text().toStdString() << "\n" << agentLog();
        const QString text = entry->text();
        return text.endsWith(entryMark) ? text.chopped(1) : text;
    }

    // The mark after the keys typed into the GTK entry: a key that types the same in every layout here, as
    // the entry shows only text.
    static constexpr const char* entryMarkKey = "1";
    static constexpr QChar entryMark = u'1';

    std::unique_ptr<test::AgentProcess> agent;
    QString secondId;
    Config slashConfig;
    // Types a line of the slash key alone into the window that startSlashSwitching() set up; what it shows.
    std::function<QString()> slashLine;
    std::unique_ptr<test::RecordingTerminal> xterm;
    std::optional<test::LineEditProgram> entry;
};

// How many slashes the window got after the X server's `time`, by the times of their keys: keys the window has
// not read yet when the time is taken count where they belong.
qsizetype slashesAfter(const test::UserLineEdit& window, unsigned long time) {
    qsizetype count = 0;
    for (std::size_t i = 0; i < window.chords().size() && i < window.times().size(); ++i) {
        if (window.chords()[i].key() == Qt::Key_Slash && window.times()[i] > time)
            ++count;
    }
    return count;
}

// Whether the text is `count` slashes at least, and nothing else.
bool slashesOnly(const QByteArray& text, qsizetype count) {
    return text.size() >= count && text.count('/') == text.size();
}

TEST_F(KeySpeedEndToEnd, AMehChordAmongLettersArrivesOnceInOrderWithItsModifiersAtAnySpeed) {
    Config config;
    config.defaultInputSource = "xkb:us";
    config.keys.rightOption = Remap::meh;
    ASSERT_NO_FATAL_FAILURE(startAgent(config, QStringLiteral("xkb:us")));
    // Right Alt gives the window Shift, Control and Alt from the start of the key engine on.
    constexpr unsigned meh = test::XModifier::shift | test::XModifier::control | test::XModifier::mod1;
    sendKeys({{{"Alt_R", true}}}, 0ms);
    EXPECT_TRUE(QTest::qWaitFor([] { return (test::X11RecordingWindow::modifierState() & meh) == meh; },
                                keySpeedWaitMs))
        << agentLog();
    sendKeys({{{"Alt_R", false}}}, 0ms);
    ASSERT_TRUE(QTest::qWaitFor([] { return (test::X11RecordingWindow::modifierState() & meh) == 0; },
                                keySpeedWaitMs));

    const std::vector<Stroke> strokes = typing({"a", "b", "c"}) + std::vector<Stroke>{{{"Alt_R", true}}} +
                                        typing({"g"}) + std::vector<Stroke>{{{"Alt_R", false}}} +
                                        typing({"h", "i", "j"});
    for (const std::chrono::milliseconds gap : {0ms, 1ms, 5ms}) {
        SCOPED_TRACE(std::to_string(gap.count()) + " ms apart");
        EXPECT_EQ(keysFrom(strokes, gap),
                  (std::vector<std::string>{"A", "B", "C", "Ctrl+Alt+Shift+G", "H", "I", "J"}));
        EXPECT_EQ(window.text(), QStringLiteral("abchij"));
    }
}

// The agent started again and again, each time with the window in the US layout until the rule gives it the
// second: the slash typed once it says that its key engine runs switches at once (startSlashSwitchingAgent()
// types it), the slash key of the US layout at a line start, whatever the second layout types on it.
TEST_F(KeySpeedEndToEnd, TheFirstSwitchingSlashAfterEachStartSwitches) {
    for (const char* second : {"ru", "de"}) {
        SCOPED_TRACE(second);
        agent.reset();
        ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(second)));
        for (int start = 1; start < 5; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            agent.reset();
            lockFirstLayout();
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return currentLayout() == QStringLiteral("xkb:us"); }, keySpeedWaitMs));
            ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());
        }
    }
}

TEST_F(KeySpeedEndToEnd, LettersTypedRightAfterASwitchingSlashFollowItInTheLayoutItSelects) {
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QStringLiteral("ru")));
    const auto russianAgain = [&] {
        sendKeys(typing({"Return"}), 0ms);
        return secondLayoutAgain();
    };
    for (const std::chrono::milliseconds gap : {0ms, 1ms, 15ms}) {
        SCOPED_TRACE(std::to_string(gap.count()) + " ms apart");
        // The slash key types a period in the Russian layout and starts a command at a line start only: the
        // mark keysFrom types first is no line start, the Return after it begins one.
        keysFrom(typing({"Return", "slash", "h", "e", "l", "p"}), gap);
        EXPECT_EQ(window.text(), QStringLiteral("/help")) << agentLog();
        // The next command right after the Return that ends this one, before the layout comes back.
        keysFrom(typing({"Return", "slash", "h", "e", "l", "p"}), gap);
        EXPECT_EQ(window.text(), QStringLiteral("/help")) << agentLog();
        ASSERT_TRUE(russianAgain()) << agentLog();
    }
}

// A key still down when the program's own slash has come keeps the keyboard held, so that its release comes
// to the tap too; held on, it keeps it a second at most, whatever the key engine asks: the slash comes while
// the key is still down, another program can grab the keyboard then, the key follows when it comes up, and
// the end is logged once.
TEST_F(KeySpeedEndToEnd, AKeyHeldThroughTheHoldOfTheKeyboardKeepsItASecondAtMost) {
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QStringLiteral("ru")));
    // The held key does not repeat: it types one letter however long it is down.
    const unsigned h = test::X11RecordingWindow::keycodeOf("h");
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("-r"), QString::number(h)}), 0);
    window.clear();
    // The Return begins a line, where alone the slash key of the Russian layout switches.
    sendKeys(typing({"Return"}) + std::vector<Stroke>{{{"slash", true}, {"slash", false}, {"h", true}}}, 0ms);
    // Nothing reaches the window while the keyboard is held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("/"); }, keySpeedWaitMs))
        << window.text().toStdString() << agentLog();
    EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed());
    sendKeys({{{"h", false}}}, 0ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("/h"); }, keySpeedWaitMs))
        << window.text().toStdString();
    EXPECT_EQ(agent->errors().count(QStringLiteral("The keyboard was held for a second")), 1) << agentLog();
    QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QString::number(h)});
}

// The key of a layout's slash, typed with Shift.
struct ShiftedSlash {
    const char* layout;
    const char* key;
};

void PrintTo(const ShiftedSlash& slash, std::ostream* out) {
    *out << slash.layout;
}

class HeldShiftedSlashEndToEnd : public KeySpeedEndToEnd,
                                 public ::testing::WithParamInterface<ShiftedSlash> {};

// A switching slash held on where the layout types it with Shift: one slash for the press, and slashes for
// its repeats once the target has come, never what the key types there with Shift (a bar, an ampersand). The
// key does not repeat by itself meanwhile, and its repeat setting stays on throughout: it repeats again from
// its next press, after its release, after the agent ended on SIGTERM while it was down, and after the agent
// was killed while it was down, with nothing left to give back.
TEST_P(HeldShiftedSlashEndToEnd, RepeatsSlashesAndTheKeyRepeatsAgainAfterwards) {
    const ShiftedSlash& slash = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(slash.layout)));
    const unsigned keycode = test::X11RecordingWindow::keycodeOf(slash.key);
    ASSERT_TRUE(test::coreKeyboardRepeats(keycode));
    const auto text = [&] { return window.text().toUtf8(); };
    // Holds the slash until the window has `count` characters, and says whether the key's repeat is on then.
    const auto holdSlash = [&](qsizetype count) {
        window.clear();
        sendKeys(heldShiftedSlash(slash.key), 0ms);
        EXPECT_TRUE(QTest::qWaitFor([&] { return text().size() >= count; }, keySpeedWaitMs))
            << text().toStdString() << agentLog();
        return test::coreKeyboardRepeats(keycode);
    };

    // Typed with no gap before the keys after it: the key repeats again as soon as it is up.
    keysFrom(heldShiftedSlash(slash.key) + releasedShiftedSlash(slash.key) + typing({"h", "e", "l", "p"}), 0ms);
    EXPECT_EQ(window.text(), QStringLiteral("/help")) << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::coreKeyboardRepeats(keycode); }, keySpeedWaitMs));
    sendKeys(typing({"Return"}), 0ms);
    ASSERT_TRUE(secondLayoutAgain()) << agentLog();

    EXPECT_TRUE(holdSlash(4));
    releaseSlashAndMark(slash.key);
    EXPECT_TRUE(slashesOnly(text(), 4)) << text().toStdString() << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::coreKeyboardRepeats(keycode); }, keySpeedWaitMs));
    sendKeys(typing({"Return"}), 0ms);
    ASSERT_TRUE(secondLayoutAgain()) << agentLog();

    EXPECT_TRUE(holdSlash(2));
    EXPECT_TRUE(test::signalProcess(agent->processId(), SIGTERM));
    EXPECT_EQ(agent->waitForEnd(), 0) << agentLog();
    EXPECT_TRUE(test::coreKeyboardRepeats(keycode));
    sendKeys(releasedShiftedSlash(slash.key), 0ms);
    ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());

    // Killed while the key is down, the agent has changed nothing of its repeat: held alone, it repeats.
    EXPECT_TRUE(holdSlash(2));
    EXPECT_TRUE(test::signalProcess(agent->processId(), SIGKILL));
    EXPECT_EQ(agent->waitForEnd(), std::nullopt);
    sendKeys(releasedShiftedSlash(slash.key), 0ms);
    window.clear();
    sendKeys({{{slash.key, true}}}, 0ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text().size() >= 3; }, keySpeedWaitMs)) << text().toStdString();
    sendKeys({{{slash.key, false}}}, 0ms);
    ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());
    EXPECT_TRUE(test::coreKeyboardRepeats(keycode)) << agentLog();
}

// Turns the repeat of all keys off, as `xset r off` does, for its lifetime.
class KeyRepeatOff final {
public:
    KeyRepeatOff() {
        EXPECT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("off")}), 0);
    }
    ~KeyRepeatOff() {
        QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
    }
    KeyRepeatOff(const KeyRepeatOff&) = delete;
    KeyRepeatOff& operator=(const KeyRepeatOff&) = delete;
};

// With the repeat of all keys off, a held switching slash repeats no more than any other key: turned off
// before the press, the hold types one slash; turned off while the slash repeats, the repeats stop then.
TEST_P(HeldShiftedSlashEndToEnd, RepeatsNoSlashWhileTheKeyboardRepeatsNoKey) {
    const ShiftedSlash& slash = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(slash.layout)));
    const auto text = [&] { return window.text().toUtf8(); };
    // Well past the server's repeat delay (660 ms): a key that repeats has repeated many times by then.
    constexpr std::chrono::milliseconds hold = 1500ms;

    {
        const KeyRepeatOff off;
        window.clear();
        sendKeys(heldShiftedSlash(slash.key), 0ms);
        QTest::qWait(static_cast<int>(hold.count()));
        releaseSlashAndMark(slash.key);
        EXPECT_EQ(text(), QByteArray("/")) << agentLog();
    }
    sendKeys(typing({"Return"}), 0ms);
    ASSERT_TRUE(secondLayoutAgain()) << agentLog();

    window.clear();
    sendKeys(heldShiftedSlash(slash.key), 0ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text().size() >= 3; }, keySpeedWaitMs))
        << text().toStdString() << agentLog();
    const KeyRepeatOff off;
    const unsigned long offAt = test::serverTime();
    QTest::qWait(static_cast<int>(hold.count()));
    releaseSlashAndMark(slash.key);
    EXPECT_TRUE(slashesOnly(text(), 3)) << text().toStdString();
    // A repeat the agent was typing as the repeat went off may still come.
    EXPECT_LE(slashesAfter(window, offAt), 1) << text().toStdString() << agentLog();
}

// Sets a key's repeat on or off, as `xset r <keycode>` and `xset -r <keycode>` do.
void setKeyRepeat(unsigned keycode, bool on) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("xset"),
                                {on ? QStringLiteral("r") : QStringLiteral("-r"), QString::number(keycode)}),
              0);
}

// What another client sets of the repeat of keys while a switching slash is held, or after the agent was
// killed while it was held, is what the keys do afterwards: once the slash is up, and from the agent's next
// start on. A slash key whose repeat goes off repeats no more slashes either.
TEST_P(HeldShiftedSlashEndToEnd, KeepsTheRepeatOfKeysAsOtherClientsSetItMeanwhile) {
    const ShiftedSlash& slash = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(slash.layout)));
    const unsigned slashKey = test::X11RecordingWindow::keycodeOf(slash.key);
    const unsigned otherKey = test::X11RecordingWindow::keycodeOf("h");
    const auto text = [&] { return window.text().toUtf8(); };
    struct Case {
        const char* name;
        unsigned keycode;
        // The agent is killed while the slash is down, and the repeat set after it is up.
        bool killed;
    };
    const Case cases[] = {
        {"the slash key's repeat off while it is held", slashKey, false},
        {"another key's repeat off while the slash is held", otherKey, false},
        {"the slash key's repeat off after the agent was killed while it was held", slashKey, true},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        window.clear();
        sendKeys(heldShiftedSlash(slash.key), 0ms);
        EXPECT_TRUE(QTest::qWaitFor([&] { return text().size() >= 3; }, keySpeedWaitMs))
            << text().toStdString() << agentLog();
        if (change.killed) {
            EXPECT_TRUE(test::signalProcess(agent->processId(), SIGKILL));
            EXPECT_EQ(agent->waitForEnd(), std::nullopt);
            sendKeys(releasedShiftedSlash(slash.key), 0ms);
            setKeyRepeat(change.keycode, false);
            ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());
        } else {
            setKeyRepeat(change.keycode, false);
            const unsigned long offAt = test::serverTime();
            // Well past the server's repeat delay (660 ms): a key that repeats has repeated many times by then.
            QTest::qWait(1500);
            releaseSlashAndMark(slash.key);
            EXPECT_TRUE(slashesOnly(text(), 3)) << text().toStdString();
            // A repeat the agent was typing as the repeat went off may still come.
            if (change.keycode == slashKey) {
                EXPECT_LE(slashesAfter(window, offAt), 1) << text().toStdString() << agentLog();
            }
            sendKeys(typing({"Return"}), 0ms);
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
        EXPECT_FALSE(test::coreKeyboardRepeats(change.keycode)) << agentLog();
        setKeyRepeat(change.keycode, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, HeldShiftedSlashEndToEnd,
                         ::testing::Values(ShiftedSlash{"ru", "backslash"}, ShiftedSlash{"de", "7"}),
                         [](const ::testing::TestParamInfo<ShiftedSlash>& info) {
                             return std::string(info.param.layout);
                         });

// Attaches the keyboard device to the master keyboard, as `xinput reattach` does.
void attachKeyboard(const char* keyboard, const char* master) {
    const X11Display display;
    XIAttachSlaveInfo attach{};
    attach.type = XIAttachSlave;
    attach.deviceid = static_cast<int>(test::inputDeviceId(keyboard));
    attach.new_master = static_cast<int>(test::inputDeviceId(master));
    XIChangeHierarchy(display.get(), reinterpret_cast<XIAnyHierarchyChangeInfo*>(&attach), 1);
    XSync(display.get(), False);
}

// Two master keyboards typing into one window: a key held on one of them, and a switching slash typed on the
// other. Each names the keyboard devices (the X server's own keyboard, the XTest device of a master).
struct TwoKeyboards {
    const char* name;
    const char* holding;
    const char* typing;
    // The X server's own keyboard moves to the second master keyboard, as a second keyboard plugged in and
    // given a master of its own does.
    bool userKeyboardOnTheSecond = false;
};

// A key held on one master keyboard repeats on, as it would without the agent, while a switching slash is
// typed on the other: before the slash comes, while the keyboard is held and after.
TEST_F(KeySpeedEndToEnd, AKeyHeldOnOneKeyboardRepeatsOnWhileAnotherTypesASwitchingSlash) {
    test::addMasterDevices("Second");
    const auto removeSecond = qScopeGuard([] { test::removeMasterDevices("Second"); });
    {
        const X11Display display;
        XISetFocus(display.get(), static_cast<int>(test::inputDeviceId("Second keyboard")),
                   static_cast<Window>(window.winId()), CurrentTime);
        XSync(display.get(), False);
    }
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QStringLiteral("ru")));
    const TwoKeyboards cases[] = {
        {"held on the first, typed on the second", "Xvfb keyboard", "Second XTEST keyboard"},
        {"held on the second, typed on the first", "Second XTEST keyboard", "Xvfb keyboard"},
        {"held on the first, typed on a keyboard moved to the second", "Virtual core XTEST keyboard",
         "Xvfb keyboard", true},
    };
    const unsigned space = test::X11RecordingWindow::keycodeOf("space");
    const auto spacesAfterTheSlash = [&] {
        const QString text = window.text();
        const qsizetype slash = text.indexOf(u'/');
        return slash < 0 ? 0 : text.size() - slash - 1;
    };
    for (const TwoKeyboards& keyboards : cases) {
        SCOPED_TRACE(keyboards.name);
        if (keyboards.userKeyboardOnTheSecond)
            attachKeyboard("Xvfb keyboard", "Second keyboard");
        window.clear();
        // Space keeps the line start at which alone the slash key of the Russian layout switches.
        test::setKeycodeDownOn(keyboards.holding, space, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.text().size() >= 3; }, keySpeedWaitMs)) << agentLog();
        for (const char* key : {"Return", "slash"}) {
            test::setKeycodeDownOn(keyboards.typing, test::X11RecordingWindow::keycodeOf(key), true);
            test::setKeycodeDownOn(keyboards.typing, test::X11RecordingWindow::keycodeOf(key), false);
        }
        // At the server's rate (every 40 ms) ten come within half a second.
        EXPECT_TRUE(QTest::qWaitFor([&] { return spacesAfterTheSlash() >= 10; }, keySpeedWaitMs))
            << window.text().toStdString() << agentLog();
        test::setKeycodeDownOn(keyboards.holding, space, false);
        EXPECT_EQ(window.text().count(u'/'), 1) << window.text().toStdString();
        test::setKeycodeDownOn(keyboards.typing, test::X11RecordingWindow::keycodeOf("Return"), true);
        test::setKeycodeDownOn(keyboards.typing, test::X11RecordingWindow::keycodeOf("Return"), false);
        EXPECT_TRUE(secondLayoutAgain()) << agentLog();
        if (keyboards.userKeyboardOnTheSecond)
            attachKeyboard("Xvfb keyboard", "Virtual core keyboard");
    }
}

// Typing in a window whose rule gives it the second layout, with slash switching to the first: the keys of a
// sequence, and what the window shows once they have come.
struct SlashTyping {
    const char* name;
    std::vector<Stroke> strokes;
    QString text;
    // What a program in a terminal reads, its terminal's line discipline neither echoing nor editing.
    QByteArray terminalBytes;
};

// Each sequence begins a line with Return: the key of the first layout's slash types something else in the
// second (a period in the Russian, a minus in the German) and starts a command at a line start only, and the
// mark that ends the last burst is no line start.
const std::vector<SlashTyping>& slashTypings() {
    const std::vector<Stroke> newLine = typing({"Return"});
    static const std::vector<SlashTyping> typings{
        {"/help Return", newLine + typing({"slash", "h", "e", "l", "p", "Return"}), QStringLiteral("/help"),
         "\n/help\n"},
        {"//help Return", newLine + typing({"slash", "slash", "h", "e", "l", "p", "Return"}),
         QStringLiteral("//help"), "\n//help\n"},
        {"/usr/bin Return", newLine + typing({"slash", "u", "s", "r", "slash", "b", "i", "n", "Return"}),
         QStringLiteral("/usr/bin"), "\n/usr/bin\n"},
        {"/ BackSpace /help Return",
         newLine + typing({"slash", "BackSpace", "slash", "h", "e", "l", "p", "Return"}), QStringLiteral("/help"),
         "\n/\x7f/help\n"},
        {"/usr/bin Return rolling over",
         newLine + rollingOver({"slash", "u", "s", "r", "slash", "b", "i", "n", "Return"}),
         QStringLiteral("/usr/bin"), "\n/usr/bin\n"},
    };
    return typings;
}

class SlashTypingEndToEnd : public KeySpeedEndToEnd, public ::testing::WithParamInterface<const char*> {};

// Every key the user typed comes out once, in order, each letter in the layout the slash gives it, and the
// keyboard is free for another program as soon as the keys have come: at every gap, with rollover.
TEST_P(SlashTypingEndToEnd, EveryKeyComesOnceInOrderInTheSlashLayoutAndTheKeyboardIsFreeRightAfter) {
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(GetParam())));
    for (const SlashTyping& slashTyping : slashTypings()) {
        for (const std::chrono::milliseconds gap : slashTypingGaps) {
            SCOPED_TRACE(std::string(slashTyping.name) + ", " + std::to_string(gap.count()) + " ms apart");
            keysFrom(slashTyping.strokes, gap);
            EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed()) << agentLog();
            EXPECT_EQ(window.text(), slashTyping.text) << agentLog();
            // Every key from the slash on comes in the first layout, the Return too; the mark after it may come
            // once the second is back.
            std::vector<int> groups = window.groups();
            if (!groups.empty())
                groups.erase(groups.begin());
            if (!groups.empty())
                groups.pop_back();
            EXPECT_EQ(std::count(groups.begin(), groups.end(), 0), std::ssize(groups))
                << ::testing::PrintToString(groups);
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
    }
}

// The same in another program's GTK entry, whose text shows each letter's layout: the Russian layout's
// letters are Cyrillic.
TEST_P(SlashTypingEndToEnd,
       InAGtkEntryEveryKeyComesOnceInOrderInTheSlashLayoutAndTheKeyboardIsFreeRightAfter) {
    ASSERT_NO_FATAL_FAILURE(startGtkEntrySlashSwitching(QString::fromLatin1(GetParam())));
    for (const SlashTyping& slashTyping : slashTypings()) {
        for (const std::chrono::milliseconds gap : slashTypingGaps) {
            SCOPED_TRACE(std::string(slashTyping.name) + ", " + std::to_string(gap.count()) + " ms apart");
            EXPECT_EQ(entryTextFrom(slashTyping.strokes, gap), slashTyping.text) << agentLog();
            EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed()) << agentLog();
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
    }
}

// The same in xterm, which reads the key events' layout from their state: each sequence at a few gaps.
TEST_F(KeySpeedEndToEnd, InXtermEveryKeyComesOnceInOrderInTheSlashLayoutAndTheKeyboardIsFreeRightAfter) {
    ASSERT_NO_FATAL_FAILURE(startXtermSlashSwitching());
    for (const SlashTyping& slashTyping : slashTypings()) {
        for (const std::chrono::milliseconds gap : {0ms, 3ms, 40ms}) {
            SCOPED_TRACE(std::string(slashTyping.name) + ", " + std::to_string(gap.count()) + " ms apart");
            EXPECT_EQ(bytesFrom(slashTyping.strokes, gap), slashTyping.terminalBytes) << agentLog();
            EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed()) << agentLog();
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
    }
}

// Lines that another client types through XTest, at the gaps of a macro, of xdotool's default (12 ms) and
// between: each begins a line with Return, where alone the slash switches.
const std::vector<SlashTyping>& xtestClientTypings() {
    const std::vector<Stroke> newLine = typing({"Return"});
    static const std::vector<SlashTyping> typings{
        {"/usr/local/bin Return",
         newLine + typing({"slash", "u", "s", "r", "slash", "l", "o", "c", "a", "l", "slash", "b", "i", "n",
                           "Return"}),
         QStringLiteral("/usr/local/bin"), "\n/usr/local/bin\n"},
        {"/help st Return", newLine + typing({"slash", "h", "e", "l", "p", "space", "s", "t", "Return"}),
         QStringLiteral("/help st"), "\n/help st\n"},
        // Shift pressed and released by the client itself around the S, each a key of its own.
        {"/help St Return",
         newLine + typing({"slash", "h", "e", "l", "p", "space"}) +
             std::vector<Stroke>{{{"Shift_L", true}}, {{"s", true}, {"s", false}}, {{"Shift_L", false}}} +
             typing({"t", "Return"}),
         QStringLiteral("/help St"), "\n/help St\n"},
        {"/tmp Return", newLine + typing({"slash", "t", "m", "p", "Return"}), QStringLiteral("/tmp"), "\n/tmp\n"},
    };
    return typings;
}
constexpr std::chrono::milliseconds xtestClientGaps[] = {0ms, 1ms, 5ms, 10ms, 12ms};

class XTestClientEndToEnd : public KeySpeedEndToEnd, public ::testing::WithParamInterface<const char*> {};

// The keys of another client that types through XTest are the user's as much as the keyboard's: each comes
// once, in order, in the layout the slash gives it, and the keyboard is free right after.
TEST_P(XTestClientEndToEnd, InXtermEveryKeyComesOnceInOrderAndTheKeyboardIsFreeRightAfter) {
    ASSERT_NO_FATAL_FAILURE(startXtermSlashSwitching(QString::fromLatin1(GetParam())));
    for (const SlashTyping& slashTyping : xtestClientTypings()) {
        for (const std::chrono::milliseconds gap : xtestClientGaps) {
            SCOPED_TRACE(std::string(slashTyping.name) + ", " + std::to_string(gap.count()) + " ms apart");
            EXPECT_EQ(bytesFrom(slashTyping.strokes, gap, KeySource::xtestClient), slashTyping.terminalBytes)
                << agentLog();
            EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed()) << agentLog();
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
    }
}

// The same in a Qt line edit.
TEST_P(XTestClientEndToEnd, InALineEditEveryKeyComesOnceInOrderAndTheKeyboardIsFreeRightAfter) {
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QString::fromLatin1(GetParam())));
    for (const SlashTyping& slashTyping : xtestClientTypings()) {
        for (const std::chrono::milliseconds gap : xtestClientGaps) {
            SCOPED_TRACE(std::string(slashTyping.name) + ", " + std::to_string(gap.count()) + " ms apart");
            keysFrom(slashTyping.strokes, gap, KeySource::xtestClient);
            EXPECT_EQ(window.text(), slashTyping.text) << keysArrived() << "\n" << agentLog();
            EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed()) << agentLog();
            ASSERT_TRUE(secondLayoutAgain()) << agentLog();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SecondLayouts, XTestClientEndToEnd, ::testing::Values("ru", "de", "fr"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The same in xterm: the program reads slashes only, and the key repeats again once it is up.
TEST_F(KeySpeedEndToEnd, InXtermAHeldShiftedSlashRepeatsSlashes) {
    ASSERT_NO_FATAL_FAILURE(startXtermSlashSwitching());
    const unsigned backslash = test::X11RecordingWindow::keycodeOf("backslash");
    const qsizetype before = xterm->received().size();
    // What the program has read after the line feed of the Return that begins the line.
    const auto typed = [&] { return xterm->received().mid(before + 1); };

    sendKeys(heldShiftedSlash("backslash"), 0ms);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typed().size() >= 4; }, keySpeedWaitMs))
        << xterm->received().toStdString() << agentLog();
    bytesFrom(releasedShiftedSlash("backslash"), 0ms);
    const QByteArray slashes = typed();
    EXPECT_TRUE(slashesOnly(slashes.left(std::max<qsizetype>(0, slashes.size() - xtermMark.size())), 4))
        << xterm->received().toStdString() << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::coreKeyboardRepeats(backslash); }, keySpeedWaitMs));
}

// The agent ended (SIGTERM) in the middle of a command that its switching slash began: the window is in its
// own layout again, as the command's Return would have left it.
TEST_F(KeySpeedEndToEnd, TheEndDuringACommandLeavesTheWindowInItsOwnLayout) {
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QStringLiteral("ru")));
    keysFrom(typing({"Return", "slash", "h"}), 0ms);
    ASSERT_EQ(window.text(), QStringLiteral("/h")) << agentLog();
    ASSERT_EQ(currentLayout(), QStringLiteral("xkb:us"));
    EXPECT_EQ(agent->terminate(), 0) << agentLog();
    EXPECT_EQ(currentLayout(), secondId);
}

// Whether another program gets the keyboard now: no client has it grabbed, and no grab keeps it frozen.
bool anotherProgramGetsTheKeyboard() {
    const X11Display probe;
    const int result = XGrabKeyboard(probe.get(), DefaultRootWindow(probe.get()), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(probe.get(), CurrentTime);
    XSync(probe.get(), False);
    return result == GrabSuccess;
}

// The agent stopped at a random moment around a switching slash, fifty times: by Control-Z in its terminal
// (SIGTSTP), or by SIGSTOP (a debugger, a stop of the whole job). Another program gets the keyboard within
// 1.5 s of the slash or the stop, whichever came later. Control-Z lets go of the keyboard first, and the agent
// takes it again when it goes on; a stop that the agent cannot see has its connections to the display ended
// from outside at the bound, after which the agent says so and ends once it goes on, and is started again.
class StoppedAgentEndToEnd : public KeySpeedEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedAgentEndToEnd, KeepsNoKeyboard) {
    const int stopSignal = GetParam();
    ASSERT_NO_FATAL_FAILURE(startSlashSwitching(QStringLiteral("ru")));
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // From a slash a while before the stop, in a hold that has not ended, to one a while after it.
    std::uniform_int_distribution<int> slashAfterStopMs(-150, 150);
    int connectionsEnded = 0;
    for (int run = 0; run < 50; ++run) {
        const auto slashAfterStop = std::chrono::milliseconds(slashAfterStopMs(random));
        SCOPED_TRACE("the slash " + std::to_string(slashAfterStop.count()) + " ms after the stop, run " +
                     std::to_string(run));
        const std::vector<Stroke> slash = typing({"Return"}) + std::vector<Stroke>{{{"slash", true}}};
        if (slashAfterStop < 0ms) {
            sendKeys(slash, 0ms);
            std::this_thread::sleep_for(-slashAfterStop);
            EXPECT_TRUE(test::signalProcess(agent->processId(), stopSignal));
        } else {
            EXPECT_TRUE(test::signalProcess(agent->processId(), stopSignal));
            std::this_thread::sleep_for(slashAfterStop);
            sendKeys(slash, 0ms);
        }
        const auto deadline = std::chrono::steady_clock::now() + 1500ms;
        bool free = false;
        while (!free && std::chrono::steady_clock::now() < deadline)
            free = anotherProgramGetsTheKeyboard();
        EXPECT_TRUE(free) << agentLog();
        // The watch says so before it ends the connections, which were ended before the keyboard was free.
        const bool ended = !agent->lines().filter(QStringLiteral("connections to the X display were ended")).empty();
        EXPECT_FALSE(ended && stopSignal == SIGTSTP) << agentLog();
        sendKeys({{{"slash", false}}}, 0ms);
        EXPECT_TRUE(test::signalProcess(agent->processId(), SIGCONT));
        if (ended) {
            ++connectionsEnded;
            EXPECT_EQ(agent->waitForEnd(), 1) << agentLog();
            EXPECT_EQ(agent->lines().filter(QStringLiteral("Velto lost its connection to the X display")).size(), 1)
                << agentLog();
            ASSERT_NO_FATAL_FAILURE(startSlashSwitchingAgent());
            continue;
        }
        EXPECT_TRUE(agent->isRunning()) << agentLog();
        sendKeys(typing({"Return"}), 0ms);
        ASSERT_TRUE(secondLayoutAgain()) << agentLog();
    }
    // A stop that the agent cannot see ends its connections where a key waited for it.
    EXPECT_EQ(connectionsEnded > 0, stopSignal == SIGSTOP);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedAgentEndToEnd, ::testing::Values(SIGTSTP, SIGSTOP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTSTP ? "ControlZ" : "SIGSTOP");
                         });

INSTANTIATE_TEST_SUITE_P(SecondLayouts, SlashTypingEndToEnd, ::testing::Values("ru", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace velto
