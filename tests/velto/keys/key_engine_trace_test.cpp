// Golden traces of the key engine: each file in traces/ lists settings and the user's events with their
// times; the test runs them through a running engine on a fake tap and a manual clock, and writes after
// each input what came of it: the verdict with the event's flags, what the engine asks to hold back when
// that changed, and every call that reached the main thread, with its time. VELTO_UPDATE_GOLDEN=1 rewrites
// the files instead of comparing.
#include "platform/virtual_keys.h"
#include "support/fake_key_event_tap.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"
#include "velto/keys/key_engine.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace velto {
namespace {

using namespace std::chrono_literals;

// What the traces need to know of a key. Entries without a fourth value keep modifier at 0, which
// marks them as ordinary keys for flags().
struct KeyInfo {
    std::uint16_t code;
    // What the key types without and with Shift; empty for none.
    std::u16string plain;
    std::u16string shifted;
    // The modifier flag of a modifier key; 0 for other keys.
    EventFlags modifier = 0;
};

// The keys by the names used in the traces, built once on first use. Callers look them up with
// at(), so a misspelled name throws instead of sending key code 0, which is "a".
const std::map<std::string, KeyInfo>& keys() {
    static const std::map<std::string, KeyInfo> table = [] {
        std::map<std::string, KeyInfo> t;
        const std::pair<char, std::uint16_t> letters[] = {
            {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},
            {'v', 9},  {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'o', 31},
            {'u', 32}, {'i', 34}, {'p', 35}, {'l', 37}, {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46}};
        // The shifted form comes from the distance to 'a': 'c' - 'a' + 'A' is 'C'. This holds for
        // these plain letters only, so the other keys give both forms themselves.
        for (const auto& [letter, code] : letters)
            t[std::string(1, letter)] = {code, std::u16string(1, letter),
                                         std::u16string(1, static_cast<char16_t>(letter - 'a' + 'A'))};
        t["slash"] = {44, u"/", u"?"};
        t["7"] = {26, u"7", u"&"};
        t["backslash"] = {42, u"\\", u"|"};
        t["comma"] = {43, u",", u"<"};
        t["]"] = {30, u"]", u"}"};
        t["return"] = {36, u"\r", u"\r"};
        t["enter"] = {76, u"\x03", u"\x03"};
        t["tab"] = {48, u"\t", u"\t"};
        t["space"] = {49, u" ", u" "};
        t["delete"] = {51, u"\x7f", u"\x7f"};
        t["escape"] = {53, u"\x1b", u"\x1b"};
        t["home"] = {115, {}, {}};
        t["left"] = {123, {}, {}};
        t["right"] = {124, {}, {}};
        t["f5"] = {96, {}, {}};
        t["rightCommand"] = {54, {}, {}, EventFlag::command};
        t["leftCommand"] = {55, {}, {}, EventFlag::command};
        t["leftShift"] = {56, {}, {}, EventFlag::shift};
        t["leftOption"] = {58, {}, {}, EventFlag::option};
        t["leftControl"] = {59, {}, {}, EventFlag::control};
        t["rightShift"] = {60, {}, {}, EventFlag::shift};
        t["rightOption"] = {61, {}, {}, EventFlag::option};
        return t;
    }();
    return table;
}

// The names come in the order of the table and not in the order of pressing, which keeps golden
// files stable. Right Option alone gives "option|ropt", no flags give "none".
std::string flagNames(EventFlags flags) {
    const std::pair<EventFlags, const char*> names[] = {
        {EventFlag::shift, "shift"},          {EventFlag::control, "control"},
        {EventFlag::option, "option"},        {EventFlag::command, "command"},
        {EventFlag::leftControlKey, "lctl"},  {EventFlag::leftShiftKey, "lsft"},
        {EventFlag::rightShiftKey, "rsft"},   {EventFlag::leftCommandKey, "lcmd"},
        {EventFlag::rightCommandKey, "rcmd"}, {EventFlag::leftOptionKey, "lopt"},
        {EventFlag::rightOptionKey, "ropt"},
    };
    std::string text;
    for (const auto& [flag, name] : names) {
        if (flags & flag)
            text += (text.empty() ? "" : "|") + std::string(name);
    }
    return text.empty() ? "none" : text;
}

std::string utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// Knows two keys only; whatever is not right Command is written as rightOption.
std::string keyName(ModifierKey key) {
    return key == ModifierKey::rightCommand ? "rightCommand" : "rightOption";
}

// Writes a request as one line of text, which is also how printRequest() notices changes: a field
// left out here could change without a trace showing it. Each part brings its own leading space,
// so menu and escape give " menu escape".
std::string describe(const HoldBackRequest& request) {
    std::ostringstream out;
    const auto codes = [&out](const std::vector<std::uint16_t>& list) {
        for (const std::uint16_t code : list)
            out << ' ' << code;
    };
    std::vector<std::string> parts;
    if (request.keyboard)
        out << " keyboard";
    if (request.menu)
        out << " menu";
    if (request.slashTarget)
        out << " slash " << *request.slashTarget;
    if (request.escape)
        out << " escape";
    if (request.slashRepeatKey)
        out << " repeats " << *request.slashRepeatKey;
    if (!request.modifierKeys.empty()) {
        out << " keys";
        for (const HoldBackRequest::Hold& key : request.modifierKeys)
            out << ' ' << key.keyCode;
    }
    if (request.pushToTalkKey)
        out << " pushToTalkKey";
    // Indexed by the value of the enum, so the names must keep its order and cover each of its
    // values. The first is empty because without a press there is nothing to report.
    const char* const pressNames[] = {"", " press undecided", " press typed", " press dropped"};
    out << pressNames[static_cast<int>(request.pushToTalkPress)];
    if (request.hold)
        out << " hold " << request.hold->keyCode << ' ' << flagNames(request.hold->flags);
    if (!request.holdKeys.empty()) {
        out << " holdKeys";
        codes(request.holdKeys);
    }
    // An empty set is different from none: it prints " holdCharacters" without anything after it,
    // while an absent one prints nothing.
    if (request.holdCharacters) {
        out << " holdCharacters";
        for (const std::u16string& characters : *request.holdCharacters)
            out << ' ' << utf8(characters);
    }
    const std::string text = out.str();
    return text.empty() ? " nothing" : text;
}

// What the slash-switch controller answers, set by the trace; read on the engine's thread.
struct SlashState {
    std::mutex mutex;
    bool enabled = false;
    bool context = false;
    bool onlyAtLineStart = false;
    bool restoreOnEnter = true;
    bool pendingRestore = false;
    std::string target = "com.apple.keylayout.ABC";

    // Makes a getter for one field that locks and returns a copy, so the engine's thread never
    // reads while the trace writes. The getter keeps a pointer to this object, which must
    // therefore outlive its use by the engine.
    template <typename T> std::function<T()> reader(T SlashState::*field) {
        return [this, field] {
            const std::lock_guard guard(mutex);
            return this->*field;
        };
    }
};

class TraceRunner {
public:
    TraceRunner() {
        auto tap = std::make_unique<test::FakeKeyEventTap>();
        // Taken before the tap moves into the engine; afterwards the channel is the test's only
        // way to send events and read requests.
        channel_ = tap->sharedChannel();
        engine_ = KeyEngine::create({}, callbacks(), std::move(tap), queue_, scheduler_);
        SlashHandlers handlers;
        handlers.isContextActive = slash_.reader(&SlashState::context);
        handlers.isSlashSwitchEnabled = slash_.reader(&SlashState::enabled);
        handlers.targetInputSource = slash_.reader(&SlashState::target);
        handlers.restoreOnEnter = slash_.reader(&SlashState::restoreOnEnter);
        handlers.onlyAtLineStart = slash_.reader(&SlashState::onlyAtLineStart);
        handlers.hasPendingRestore = slash_.reader(&SlashState::pendingRestore);
        // These handlers write to out_ without a lock, so they count on being called while the
        // main queue runs and not on the engine's own thread.
        handlers.onSlash = [this](const std::string& source) { log("slash " + source); };
        // The restore takes effect at once.
        handlers.onEnter = [this](const std::function<void()>& ended) {
            log("enter");
            ended();
        };
        handlers.onCancel = [this](const std::function<void()>& ended) {
            log("cancel");
            ended();
        };
        // Handlers and source id are in place before start(), so that the first event already
        // finds them.
        engine_->setSlashHandlers(handlers);
        engine_->setCurrentSourceId("com.apple.keylayout.Russian");
        // EXPECT and not ASSERT, since GoogleTest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(engine_->start());
        channel_->settle();
        // The request of an idle engine is the baseline, so a trace shows only what differs from
        // it.
        lastRequest_ = describe(channel_->request());
    }

    // Members go in reverse order, slash_ and out_ before engine_. Stopping the engine first
    // matters because its handlers and callbacks refer to both.
    ~TraceRunner() { engine_->stop(); }

    // Runs the trace and returns it with the outcome of each input written below it.
    std::string run(const std::string& trace) {
        std::istringstream lines(trace);
        std::string line;
        std::vector<std::string> comments;
        while (std::getline(lines, line)) {
            // Indented lines are the outcomes of an earlier run. Skipping them lets the golden
            // file serve as input and as expected output at once, and it also means that an input
            // must never be indented by two spaces.
            if (line.starts_with("  "))
                continue;
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string word; words >> word;)
                tokens.push_back(word);
            // Comments stay with the input below them, after what happened before it.
            if (tokens.empty() || tokens[0].starts_with('#')) {
                comments.push_back(line);
                continue;
            }
            // A leading number is the time in milliseconds since the start. In "300 press
            // rightCommand" it is taken off and the rest handled as the input; a line without one
            // happens at the current time.
            if (std::isdigit(static_cast<unsigned char>(tokens[0][0]))) {
                // Runs before the input line is written, so whatever timers cause on the way
                // appears above it. A time already passed moves nothing, as the clock cannot go
                // back.
                advanceTo(std::stoi(tokens[0]));
                tokens.erase(tokens.begin());
            }
            for (const std::string& comment : comments)
                out_ << comment << '\n';
            comments.clear();
            out_ << line << '\n';
            // The order fixes the layout of a trace: first the verdict, then a changed request,
            // and last the calls that had been queued for the main thread.
            input(tokens);
            printRequest();
            queue_.run();
        }
        // Three more seconds let pending timers finish, so that what the last input set off is
        // part of the trace. Comments at the very end follow after that.
        advanceTo(now_ + 3000);
        for (const std::string& comment : comments)
            out_ << comment << '\n';
        return out_.str();
    }

private:
    KeyEngine::Callbacks callbacks() {
        KeyEngine::Callbacks c;
        c.onGesture = [this](const KeyGesture& gesture) { log("gesture " + gestureLabel(gesture)); };
        c.onEscape = [this] { log("escape"); };
        c.onActivity = [this] { log("activity"); };
        // Characters are quoted so that an empty text, written as "", can be told from none. The
        // third argument is left out of the trace.
        c.onLeaderKey = [this](const std::optional<std::u16string>& characters, std::uint16_t code,
                               const std::optional<std::u16string>&) {
            log("leaderKey " + (characters ? '"' + utf8(*characters) + '"' : std::string("none")) + ' ' +
                std::to_string(code));
        };
        c.onModifierDown = [this](ModifierKey key) { log("modifierDown " + keyName(key)); };
        c.onModifierUp = [this](ModifierKey key) { log("modifierUp " + keyName(key)); };
        c.onModifierInterrupt = [this] { log("modifierInterrupt"); };
        c.onPushToTalkStart = [this] { log("pushToTalkStart"); };
        return c;
    }

    // Starts with two spaces like the other outcomes, which is what makes run() skip the line when
    // the file is read again.
    void log(const std::string& text) { out_ << "  @" << now_ << ' ' << text << '\n'; }

    // Goes one millisecond at a time, so each call is logged with the time it came due. In one
    // large step, everything queued would run at the end with the same time.
    void advanceTo(int ms) {
        while (now_ < ms) {
            ++now_;
            scheduler_.advance(1ms);
            // What the tap's thread does about a timer's write has reached the main queue.
            channel_->settle();
            queue_.run();
            // Compares with the count seen last, so an engine that switches its tap on again after
            // a timeout is noticed in the next millisecond, and logged once even if it did so
            // twice.
            if (channel_->enableCount() != enables_) {
                enables_ = channel_->enableCount();
                log("tap enabled");
            }
        }
    }

    // Writes the request only when its text has changed, which keeps a trace to the moments that
    // matter. The tap is settled first, so that no half-finished state is compared.
    void printRequest() {
        channel_->settle();
        const std::string request = describe(channel_->request());
        if (request != lastRequest_)
            out_ << "  hold back:" << request << '\n';
        lastRequest_ = request;
    }

    void input(const std::vector<std::string>& t) {
        // A setting sends no event and has no verdict, but run() still prints a request that
        // changed because of it.
        if (t[0] == "set") {
            set(t);
            return;
        }
        InputEvent event;
        event.heldBack = true;
        const std::string& what = t[0];
        if (what == "press" || what == "release") {
            const KeyInfo& key = keys().at(t.at(1));
            event.type = InputEventType::flagsChanged;
            event.keyCode = key.code;
            // down_ changes before flags() is read, so a press already carries its own flag and a
            // release no longer does, as in real flagsChanged events.
            if (what == "press")
                down_.insert(t.at(1));
            else
                down_.erase(t.at(1));
            event.flags = flags();
        } else if (what == "down" || what == "up") {
            const KeyInfo& key = keys().at(t.at(1));
            event.type = what == "down" ? InputEventType::keyDown : InputEventType::keyUp;
            event.keyCode = key.code;
            event.flags = flags();
            event.characters = (event.flags & EventFlag::shift) ? key.shifted : key.plain;
            // insert() reports false for a key that is already down, so a second "down a" without
            // an "up a" between them becomes an autorepeat.
            if (what == "down")
                event.autorepeat = !down_.insert(t.at(1)).second;
            else
                down_.erase(t.at(1));
        } else if (what == "click" || what == "unclick") {
            const std::string& button = t.at(1);
            const bool down = what == "click";
            event.type = button == "left"    ? (down ? InputEventType::leftMouseDown : InputEventType::leftMouseUp)
                         : button == "right" ? (down ? InputEventType::rightMouseDown : InputEventType::rightMouseUp)
                                             : InputEventType::otherMouseDown;
            event.flags = flags();
        } else if (what == "timeout" || what == "userinput") {
            // The system has switched the tap off, so the fake is marked as disabled before the
            // engine hears of it. An engine that turns it on again shows up as "tap enabled".
            event.type = what == "timeout" ? InputEventType::tapDisabledByTimeout
                                           : InputEventType::tapDisabledByUserInput;
            channel_->enabled = false;
        } else {
            ADD_FAILURE() << "unknown input " << what;
            return;
        }
        // Options begin at the third word, after the key or button, and are applied last, so they
        // override what was filled in above. "down slash types:. passed" sends the slash key
        // typing a dot, not held back.
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (t[i] == "passed")
                event.heldBack = false;
            else if (t[i] == "marked")
                event.userData = syntheticSlashMarker;
            else if (t[i] == "nochars")
                event.characters.clear();
            // What the key types in the current layout and in the slash target, where it is not the US key's.
            else if (t[i].starts_with("types:"))
                event.characters = QString::fromStdString(t[i].substr(6)).toStdU16String();
            else if (t[i].starts_with("target:"))
                event.slashTargetCharacters = QString::fromStdString(t[i].substr(7)).toStdU16String();
            else
                ADD_FAILURE() << "unknown option " << t[i];
        }
        // Sent with no time passing; the verdict holds the flags as the engine left them, so a
        // remap is visible here.
        const TapVerdict verdict = channel_->send(event);
        out_ << "  -> " << (verdict.swallow ? "swallow " : "pass ") << flagNames(verdict.flags)
             << (verdict.typedOnce ? " typedOnce" : "") << '\n';
    }

    // Works the flags out anew from the keys that are down. Each modifier adds its general flag
    // and the bit of its own key, so letting go of left Shift while right Shift is held keeps
    // shift and removes only lsft.
    EventFlags flags() const {
        EventFlags flags = 0;
        for (const std::string& name : down_) {
            const KeyInfo& key = keys().at(name);
            if (key.modifier)
                flags |= key.modifier | deviceBitOfKey(key.code);
        }
        return flags;
    }

    void set(const std::vector<std::string>& t) {
        const std::string& what = t.at(1);
        // Anything other than "on" counts as off, and at() throws when the value is missing.
        const auto on = [&t] { return t.at(2) == "on"; };
        if (what == "remap") {
            std::map<ModifierKey, EventFlags> remapped;
            // Reads pairs of key and target and builds a fresh map, so each line replaces all
            // earlier remaps and "set remap" alone clears them. A last key without a target is
            // ignored.
            for (std::size_t i = 2; i + 1 < t.size(); i += 2) {
                const ModifierKey key = t[i] == "rightCommand" ? ModifierKey::rightCommand : ModifierKey::rightOption;
                remapped[key] = t[i + 1] == "hyper" ? EventFlag::modifiers
                                                    : EventFlag::shift | EventFlag::control | EventFlag::option;
            }
            settings_.remapped = remapped;
            engine_->setSettings(settings_);
        } else if (what == "tapMax" || what == "doubleTap") {
            (what == "tapMax" ? settings_.tapMax : settings_.doubleTapWindow) =
                std::chrono::milliseconds(std::stoi(t.at(2)));
            engine_->setSettings(settings_);
        } else if (what == "pushToTalk") {
            settings_.pushToTalk = on();
            engine_->setSettings(settings_);
        } else if (what == "leader") {
            engine_->setLeaderEnabled(on());
            // The leader key is an optional further word; without it the engine keeps the one it
            // has.
            if (t.size() > 3)
                engine_->setLeaderKey(t[3] == "rightCommand" ? ModifierKey::rightCommand : ModifierKey::rightOption);
        } else if (what == "leaderKeys") {
            // The list replaces the previous one, and a line with no keys hands over an empty set.
            std::set<std::u16string> leaderKeys;
            for (std::size_t i = 2; i < t.size(); ++i)
                leaderKeys.insert(QString::fromStdString(t[i]).toStdU16String());
            engine_->setLeaderKeys(leaderKeys);
        } else if (what == "leaderActive") {
            engine_->setLeaderActive(on());
        } else if (what == "actionTyping") {
            engine_->setActionTyping(on());
        } else if (what == "swallowEscape") {
            engine_->setSwallowEscape(on());
        } else if (what == "activity") {
            engine_->setReportsActivity(on());
        } else if (what == "source") {
            engine_->setCurrentSourceId(t.at(2));
        } else if (what == "lineReset") {
            engine_->requestLineReset();
        } else if (what == "secureInput") {
            // Goes to the fake tap and not to the engine, since secure input is a state of the
            // system.
            channel_->secureInput = on();
        } else {
            setSlash(what, t.at(2));
        }
    }

    void setSlash(const std::string& what, const std::string& value) {
        {
            // The inner block releases the mutex before the line reset below. The engine that this
            // wakes reads its settings through the same mutex and would otherwise have to wait.
            const std::lock_guard guard(slash_.mutex);
            const bool on = value == "on";
            if (what == "slash")
                slash_.enabled = on;
            else if (what == "context")
                slash_.context = on;
            else if (what == "onlyAtLineStart")
                slash_.onlyAtLineStart = on;
            else if (what == "restoreOnEnter")
                slash_.restoreOnEnter = on;
            else if (what == "pendingRestore")
                slash_.pendingRestore = on;
            else if (what == "target")
                slash_.target = value;
            else
                ADD_FAILURE() << "unknown setting " << what;
        }
        // A new context reaches the engine with a line reset, which wakes it.
        if (what == "slash" || what == "context")
            engine_->requestLineReset();
    }

    test::ManualScheduler scheduler_;
    test::ManualMainQueue queue_;
    std::shared_ptr<test::FakeKeyEventTap::Channel> channel_;
    std::shared_ptr<KeyEngine> engine_;
    KeyEngine::Settings settings_;
    SlashState slash_;
    // The names of all keys now held, ordinary and modifier alike. flags() and the autorepeat
    // check depend on each press being matched by its release.
    std::set<std::string> down_;
    std::ostringstream out_;
    std::string lastRequest_;
    // Trace time in milliseconds; it must move only together with scheduler_, or the logged times
    // would no longer be those of the timers.
    int now_ = 0;
    int enables_ = 0;
};

class KeyEngineTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyEngineTrace, MatchesGolden) {
    const QString path = QStringLiteral(VELTO_SOURCE_DIR "/tests/velto/keys/traces/") + GetParam() + ".trace";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const std::string expected = file.readAll().toStdString();
    file.close();
    // The file is the script as well as the expected result: run() takes the inputs from it and
    // writes them back with new outcomes, so an unchanged engine reproduces the text exactly.
    const std::string actual = TraceRunner().run(expected);
    // Rewrites the file and returns without comparing, so a run in this mode says nothing about
    // whether the outcomes are right; the changed files have to be read.
    if (qEnvironmentVariableIntValue("VELTO_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(actual));
        return;
    }
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Traces, KeyEngineTrace,
                         ::testing::Values("gestures", "remap", "leader", "escape", "activity", "timeout",
                                           "slash", "slash_layouts", "interrupts", "held_back",
                                           "push_to_talk"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Names each test after its trace. GoogleTest allows only letters,
                             // digits and underscores here, so trace files need names such as
                             // slash_layouts, and each must be listed above to run.
                             return std::string(info.param);
                         });

} // namespace
} // namespace velto
