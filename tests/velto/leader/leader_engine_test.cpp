// Leader mode's state machine on a manual scheduler: the menu delay and time-out, key matching, misses,
// Escape, submenus, pinned mode, clicked rows, and the notice of every change of the active state.
#include "velto/leader/leader_engine.h"

#include "base/enum_cases.h"
#include "platform/virtual_keys.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velto {
namespace {

using namespace std::chrono_literals;

// Everything the engine does outside itself, as lines in order.
struct Recorder final : LeaderActionRunner, Beeper {
    void openApp(const QString& target) override { log << "app " + target; }
    void window(WindowAction action) override { log << "window " + rawName(action); }
    void system(SystemAction action) override { log << "system " + rawName(action); }
    // The optional key code is dropped, so these tests do not check which one the engine passes
    // on.
    void text(TextAction action, std::optional<quint16>) override { log << "text " + rawName(action); }
    void shell(const QString& command) override { log << "shell " + command; }
    void beep() override { log << QStringLiteral("beep"); }
    // The menu, the hooks and the active-state notice write to this same list, which is what lets
    // a case check the order between them, such as "inactive" before the command's own line.
    QStringList log;
};

// A panel that logs what it is asked to show: "show" with its title, "pinned" or "timed", "sub" or "top",
// and the keys of its commands.
class RecordingMenu final : public LeaderMenu {
public:
    explicit RecordingMenu(QStringList& log)
        : log_(log) {}
    void show(const QString& title, bool isSticky, bool isSubmenu,
              const std::vector<LeaderCommand>& commands) override {
        // The keys are joined without a separator: ten one-letter commands read "bftpvcwsox". A
        // level without commands leaves the line ending in a space, as in "show Empty pinned sub
        // ".
        QStringList keys;
        for (const LeaderCommand& command : commands)
            keys << command.key;
        log_ << QStringLiteral("show %1 %2 %3 %4")
                    .arg(title.isEmpty() ? QStringLiteral("-") : title,
                         isSticky ? QStringLiteral("pinned") : QStringLiteral("timed"),
                         isSubmenu ? QStringLiteral("sub") : QStringLiteral("top"), keys.join(QString()));
        // Kept after the call, so that click() can look up a row of the level shown last.
        shown = commands;
    }
    void dismissPanel() override { log_ << QStringLiteral("dismiss"); }
    void setOnSelectCommand(std::function<void(const LeaderCommand&)> onSelect) override {
        select = std::move(onSelect);
    }

    std::vector<LeaderCommand> shown;
    std::function<void(const LeaderCommand&)> select;

private:
    // Refers to the recorder's list, so the recorder must outlive the menu.
    QStringList& log_;
};

// Derives the id and title from the key: "a" gives the id "a:id" and the title "a title". Two
// commands with equal keys therefore differ only in their action.
LeaderCommand command(const QString& key, LeaderAction::Value action) {
    return {
        key + QStringLiteral(":id"), key, key + QStringLiteral(" title"), std::nullopt, {std::move(action)}};
}

LeaderAction::Submenu submenu(const QString& name, std::vector<LeaderCommand> items) {
    return {name, std::move(items)};
}

// Steps from idle, and the lines they log.
struct Case {
    const char* name;
    QStringList steps;
    QStringList log;
};

class LeaderEngineTest : public ::testing::Test {
protected:
    LeaderEngineTest() {
        // Logs the notice itself rather than asking isActive(), so a repeated or missing notice
        // shows up as a wrong log.
        engine.setActiveChanged([this](bool active) {
            recorder.log << (active ? QStringLiteral("active") : QStringLiteral("inactive"));
        });
        // The panel is made on its first show and kept, so that every exit dismisses it from here on.
        engine.enterSticky();
        engine.exit();
        // Drops the lines of the warm-up above, so that a test which calls step() directly also
        // starts with an empty log.
        recorder.log.clear();
        // The fourth hook stays empty. A test that needs silent hooks replaces the whole set with
        // setHooks({}).
        engine.setHooks({[this] { recorder.log << QStringLiteral("voice"); },
                         [this] { recorder.log << QStringLiteral("polish"); },
                         [this] { recorder.log << QStringLiteral("clipboard"); },
                         {}});
    }

    // Runs one step: "tap", "pin", "exit", "key X" (X may be several characters), "nochars", "empty",
    // "escape", "wait N" (milliseconds), "click X" (the shown row whose key is X).
    void step(const QString& text) {
        // The first space ends the step's word: "key w" gives "key" and "w". "latin X Y" sends X
        // as the typed text and Y as its Latin counterpart. An unknown word fails the test, but
        // FAIL() leaves only this method, so the steps after it still run.
        const QString word = text.section(QLatin1Char(' '), 0, 0);
        const QString rest = text.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("tap"))
            engine.enter();
        else if (word == QLatin1String("pin"))
            engine.enterSticky();
        else if (word == QLatin1String("exit"))
            engine.exit();
        else if (word == QLatin1String("key"))
            engine.handleKey(rest, 4, std::nullopt);
        else if (word == QLatin1String("latin"))
            engine.handleKey(text.section(QLatin1Char(' '), 1, 1), 4, text.section(QLatin1Char(' '), 2, 2));
        else if (word == QLatin1String("nochars"))
            engine.handleKey(std::nullopt, 4, std::nullopt);
        else if (word == QLatin1String("empty"))
            engine.handleKey(QString(), 4, std::nullopt);
        else if (word == QLatin1String("escape"))
            engine.handleKey(std::nullopt, VirtualKey::escape, std::nullopt);
        else if (word == QLatin1String("wait"))
            scheduler.advance(std::chrono::milliseconds{rest.toInt()});
        else if (word == QLatin1String("click"))
            click(rest);
        else
            FAIL() << "unknown step " << text.toStdString();
    }

    // Runs a case's steps from idle, with nothing pending.
    void check(const Case& c) {
        // The cases of a test share one engine, so each begins by undoing the last. A case such as
        // "tap", "wait 199" ends with the mode active and a menu delay running: exit() ends the
        // mode, and the ten seconds let leftover timers fire. The log is cleared last, because
        // both may write to it.
        SCOPED_TRACE(c.name);
        engine.exit();
        scheduler.advance(10s);
        recorder.log.clear();
        for (const QString& text : c.steps)
            step(text);
        // Compared as one joined string, so that a failure prints the whole expected and actual
        // sequence side by side.
        EXPECT_EQ(recorder.log.join(QStringLiteral(" | ")).toStdString(),
                  c.log.join(QStringLiteral(" | ")).toStdString());
    }

    // Stands in for a mouse click by calling the handler the engine gave to the menu. It returns
    // right after the selection, because choosing a submenu row makes the engine show the next
    // level, which replaces the list this loop walks over.
    void click(const QString& key) {
        ASSERT_NE(menu, nullptr);
        for (const LeaderCommand& shown : menu->shown)
            if (shown.key == key)
                return menu->select(shown);
        FAIL() << "no row " << key.toStdString();
    }

    test::ManualScheduler scheduler;
    Recorder recorder;
    // Not owned: the engine receives the panel from the factory below, and this pointer only looks
    // at it. It is null until the factory has run, which the constructor brings about.
    RecordingMenu* menu = nullptr;
    // Declared last, so that the scheduler, the recorder and the menu pointer it uses exist before
    // it and are destroyed after it.
    LeaderEngine engine{{scheduler, recorder, recorder, [this] {
                             auto made = std::make_unique<RecordingMenu>(recorder.log);
                             menu = made.get();
                             return made;
                         }}};
};

TEST_F(LeaderEngineTest, StepsOnTheBuiltInTree) {
    // Ten keys in the order of the built-in top level. The "-" stands for the empty title which
    // the engine passes there.
    const QString top = QStringLiteral("show - timed top bftpvcwsox");
    const QString window = QStringLiteral("show Window Layout timed sub hlkjmascdx");
    // Times add up from the tap. With "wait 150", "key w", "wait 199", "wait 1" the submenu
    // appears at 350 ms and the top level is never shown, because the key restarts the delay. With
    // "wait 1500", "key w" the mode ends at 3500 ms instead of 2000. For "key w", "key p", "key h"
    // while inactive, p still runs from the top level, with no "inactive" since the state did not
    // change; h logs nothing, whereas a lasting w would have made it leftHalf.
    const Case cases[] = {
        {"the panel shows at 200 ms, not at 199", {"tap", "wait 199"}, {"active"}},
        {"the panel shows at 200 ms", {"tap", "wait 200"}, {"active", top}},
        {"w then h inside the delay never shows a panel",
         {"tap", "wait 150", "key w", "wait 150", "key h", "wait 5000"},
         {"active", "dismiss", "inactive", "window leftHalf"}},
        {"a visible panel shows a submenu at once", {"tap", "wait 200", "key w"}, {"active", top, window}},
        {"a submenu entered within the delay shows after a new delay",
         {"tap", "wait 150", "key w", "wait 199", "wait 1"},
         {"active", window}},
        {"the time-out ends the mode 2000 ms after the tap",
         {"tap", "wait 1999", "wait 1"},
         {"active", top, "dismiss", "inactive"}},
        {"a submenu restarts the time-out",
         {"tap", "wait 1500", "key w", "wait 1999", "wait 1"},
         {"active", top, window, "dismiss", "inactive"}},
        {"pinned: the panel at once and no time-out",
         {"pin", "wait 60000", "key s"},
         {"active", "show - pinned top bftpvcwsox", "show System Controls pinned sub mslcr"}},
        {"upper-case typed key matches a lower-case one",
         {"tap", "key B"},
         {"active", "dismiss", "inactive", "app defaultBrowser"}},
        {"a miss beeps once and ends the mode",
         {"tap", "key q", "key q"},
         {"active", "beep", "dismiss", "inactive"}},
        {"a miss while inactive is silent", {"key q"}, {}},
        {"a submenu key while inactive has no lasting effect",
         {"key w", "key p", "key h"},
         {"dismiss", "polish"}},
        {"Escape without characters exits", {"tap", "escape"}, {"active", "dismiss", "inactive"}},
        {"empty or absent characters change nothing and keep the time-out running",
         {"tap", "wait 1000", "empty", "nochars", "wait 999", "wait 1"},
         {"active", top, "dismiss", "inactive"}},
        {"a leader tap after exit starts afresh at the top",
         {"tap", "key w", "escape", "tap", "key h"},
         {"active", "dismiss", "inactive", "active", "beep", "dismiss", "inactive"}},
        {"the built-in features go to their hooks",
         {"tap", "key v", "tap", "key c"},
         {"active", "dismiss", "inactive", "voice", "active", "dismiss", "inactive", "clipboard"}},
        {"a system and a text command",
         {"tap", "key s", "key l", "tap", "key x", "key u"},
         {"active", "dismiss", "inactive", "system lockScreen", "active", "dismiss", "inactive",
          "text uppercase"}},
        {"a clicked row runs its command and ends the mode",
         {"pin", "click w", "click m"},
         {"active", "show - pinned top bftpvcwsox", "show Window Layout pinned sub hlkjmascdx", "dismiss",
          "inactive", "window maximize"}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(LeaderEngineTest, ConfiguredKeysDelaysAndKinds) {
    LeaderConfig config;
    // Turns off only the timed panel; the pinned one is still expected below.
    config.showMenu = false;
    config.menuDelayMs = -5;
    config.commands = {
        command(QStringLiteral("A"), LeaderAction::Shell{QStringLiteral("touch /tmp/x")}),
        command(QStringLiteral("a"), LeaderAction::App{QStringLiteral("Calendar")}),
        command(QStringLiteral("e"), submenu(QStringLiteral("Empty"), {})),
        command(QStringLiteral("n"), VeltoBuiltinAction::voice),
    };
    engine.setConfig(config);
    // Removes the hooks set by the constructor, so that "key n" finds none to call and logs only
    // the end of the mode.
    engine.setHooks({});
    // "A" and "a" both match a typed "a", and the first in the list wins: the shell command runs,
    // not Calendar, though the panel lists both. In the second case "key e" at 1000 ms must
    // restart the time-out, or a limit of 2000 ms would be reached on the last wait and add
    // "dismiss" and "inactive".
    const Case cases[] = {
        {"a configured upper-case key matches; the first of two equal keys wins",
         {"tap", "key a"},
         {"active", "dismiss", "inactive", "shell touch /tmp/x"}},
        {"without showMenu the timed panel never shows",
         {"tap", "wait 1000", "key e", "wait 1000"},
         {"active"}},
        {"without showMenu the pinned panel shows", {"pin"}, {"active", "show - pinned top Aaen"}},
        {"an empty submenu opens as an empty level; any key then misses",
         {"pin", "key e", "key a"},
         {"active", "show - pinned top Aaen", "show Empty pinned sub ", "beep", "dismiss", "inactive"}},
        {"an absent hook does nothing", {"tap", "key n"}, {"active", "dismiss", "inactive"}},
    };
    for (const Case& c : cases)
        check(c);
}

// A key typed in a layout that is not Latin comes with what it types in the Latin one.
TEST_F(LeaderEngineTest, AKeyOfAnotherScriptMatchesByItsLatinLetterWhereItsOwnMatchesNothing) {
    LeaderConfig config;
    config.commands = {
        command(QStringLiteral("x"), LeaderAction::App{QStringLiteral("Calendar")}),
        command(QStringLiteral("\u0433"), LeaderAction::Shell{QStringLiteral("echo")}),
        command(QStringLiteral("u"), LeaderAction::App{QStringLiteral("Mail")}),
    };
    engine.setConfig(config);
    const Case cases[] = {
        {"the Latin letter matches", {"tap", "latin \u0447 x"}, {"active", "dismiss", "inactive", "app Calendar"}},
        {"the typed letter matches first",
         {"tap", "latin \u0433 u"},
         {"active", "dismiss", "inactive", "shell echo"}},
        {"neither matches: one beep", {"tap", "latin \u0436 ;"}, {"active", "beep", "dismiss", "inactive"}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST_F(LeaderEngineTest, DisabledModeNeitherEntersNorMatches) {
    LeaderConfig config;
    config.enabled = false;
    engine.setConfig(config);
    // "key v" is included because a matching key runs its command even while the mode is inactive;
    // only the disabled setting keeps the voice hook silent here.
    for (const char* text : {"tap", "pin", "key v", "escape"})
        step(QString::fromLatin1(text));
    EXPECT_FALSE(engine.isActive());
    EXPECT_EQ(recorder.log, QStringList{});
    // A refused tap must not leave a menu delay or time-out behind, which an empty log alone would
    // not reveal.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace velto
