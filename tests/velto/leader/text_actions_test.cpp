/*
 * Checks the text transforms first as plain functions and then as whole actions against a fake
 * desktop. An action takes the selection from the focused element, or sends the copy chord when
 * the element reports none, transforms the text and sends the paste chord. The fake key handler
 * plays the application on the other side: it fills the pasteboard on copy and records in `pasted`
 * what a paste would bring. Waiting steps run when a test advances the scheduler, so what has
 * happened depends on how far time was moved. Failures the user should hear about arrive in
 * `told`.
 */
#include "velto/leader/text_actions.h"

#include "platform/virtual_keys.h"
#include "velto/desktop/desktop_fixture.h"
#include "velto/leader/text_transforms.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velto {
namespace {

using namespace std::chrono_literals;

// The virtual key of U, which chooses the upper-case action in the menu.
constexpr quint16 keyU = 32;

TEST(TextTransformsTest, CamelAndSnakeCase) {
    struct Case {
        const char* text;
        const char* camel;
        const char* snake;
    };
    // Camel case lowers whole words and joins them, so capitals inside a word are lost:
    // `helloWorld` becomes `helloworld`. Snake case also splits where a capital follows a
    // lower-case letter: `aBcD` gives `a`, `Bc`, `D`, while the run of capitals in `URLSession`
    // stays together. Text without any word, such as `---`, is returned unchanged by the first and
    // becomes empty in the second.
    const Case cases[] = {
        {"hello world-foo", "helloWorldFoo", "hello_world_foo"},
        {"Hello World", "helloWorld", "hello_world"},
        {"foo_bar", "fooBar", "foo_bar"},
        {"URLSessionTask", "urlsessiontask", "urlsession_task"},
        {"helloWorld", "helloworld", "hello_world"},
        {"fooBarBaz", "foobarbaz", "foo_bar_baz"},
        {"aBcD", "abcd", "a_bc_d"},
        {"---", "---", ""},
        {"", "", ""},
        // Letters, marks and digits of any script are word characters, judged per code point.
        {"straße überall", "straßeÜberall", "straße_überall"},
        {"e\u0301clair 2x", "e\u0301clair2x", "e\u0301clair_2x"},
        {"\U0001D400\U0001D401 x", "\U0001D400\U0001D401X", "\U0001D400\U0001D401_x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(toCamelCase(QString::fromUtf8(c.text)), QString::fromUtf8(c.camel));
        EXPECT_EQ(toSnakeCase(QString::fromUtf8(c.text)), QString::fromUtf8(c.snake));
    }
}

TEST(TextTransformsTest, FormattedKeysSortByDigitValueThenWithoutCase) {
    std::vector<QString> keys{QStringLiteral("B"),  QStringLiteral("a10"), QStringLiteral("a2"),
                              QStringLiteral("b"),  QStringLiteral("A"),   QStringLiteral("a02"),
                              QStringLiteral("ab"), QStringLiteral("a")};
    // `std::sort` does not keep the order of equal elements, so the comparison itself must settle
    // ties such as `A` with `a` and `a02` with `a2`. Digits compare by value, which puts `a2`
    // before `a10`, and both come before `ab`.
    std::sort(keys.begin(), keys.end(),
              [](const QString& a, const QString& b) { return formattedKeyLess(a, b); });
    EXPECT_EQ(keys, (std::vector<QString>{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("a02"),
                                          QStringLiteral("a2"), QStringLiteral("a10"), QStringLiteral("ab"),
                                          QStringLiteral("B"), QStringLiteral("b")}));
}

TEST(TextTransformsTest, FormatJSONWritesTheFormattedForm) {
    struct Case {
        const char* name;
        const char* input;
        std::optional<const char*> output;
    };
    // Numbers must be carried through as text: as a double, 12345678901234567890 would lose
    // digits, 1.50 would lose its zero and 1e400 would overflow. Slashes are escaped and empty
    // containers stay on one line. A bare number or string is valid JSON but is refused, since
    // only an object or array is formatted.
    const Case cases[] = {
        {"sorted keys", R"({"b": 1, "a": [true, null, {}], "a2": "x/y", "a10": []})",
         "{\n  \"a\" : [\n    true,\n    null,\n    {}\n  ],\n  \"a2\" : \"x\\/y\",\n  \"a10\" : [],\n  "
         "\"b\" : 1\n}"},
        {"numbers keep their text", "[12345678901234567890, 1.50, -0, 1e400]",
         "[\n  12345678901234567890,\n  1.50,\n  -0,\n  1e400\n]"},
        {"escapes", R"(["tab\tquote\"back\\ é \u0001"])", "[\n  \"tab\\tquote\\\"back\\\\ é \\u0001\"\n]"},
        {"a bare number", "42", std::nullopt},
        {"a bare string", R"("text")", std::nullopt},
        {"broken", R"({"a": )", std::nullopt},
        {"trailing text", "{} x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> formatted = formatJSON(QString::fromUtf8(c.input));
        if (c.output)
            EXPECT_EQ(formatted, QString::fromUtf8(*c.output));
        else
            EXPECT_EQ(formatted, std::nullopt);
    }
}

TEST(TextTransformsTest, DeeplyNestedJSONIsRefusedWithoutExhaustingTheStack) {
    // The brackets balance, so only the depth of 100000 can be the reason for refusing. A parser
    // that calls itself for each level without a limit could run out of stack here.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    EXPECT_EQ(formatJSON(deep), std::nullopt);
}

// A clock at 9:05 in the morning of 2 March 2025, local time.
class FixedClock final : public Clock {
public:
    TimePoint now() const override { return {}; }
    // The 42 seconds are there to show that the inserted date leaves them out.
    QDateTime currentDateTime() const override { return QDateTime(QDate(2025, 3, 2), QTime(9, 5, 42)); }
};

// The fakes come from a base class, which is constructed before the members, so `selection` and
// `inserter` exist when `actions` is built from them.
class TextActionsTest : public ::testing::Test, protected test::TextServiceFakes {
protected:
    TextActionsTest() {
        platform.accessibilityTrust.trusted = true;
        // The focused application: pastes what the paste chord brings, copies its selection on the copy
        // chord.
        platform.keySynthesizer.onChord = [this](const KeyChord& chord) {
            // A paste from an empty pasteboard is recorded as an empty string, so an unwanted
            // paste cannot go unnoticed.
            if (chord.key == VirtualKey::v)
                pasted.push_back(platform.pasteboard.paste().value_or(QString()));
            // A terminal of the X tradition pastes the primary selection with Shift-Insert.
            if (chord.key == VirtualKey::help)
                pasted.push_back(platform.pasteboard.pastePrimarySelection().value_or(QString()));
            // With no `copiedSelection` the copy chord changes nothing, like an application that
            // has nothing to copy.
            if (chord.key == VirtualKey::c && copiedSelection)
                platform.pasteboard.copyText(*copiedSelection);
        };
    }

    FixedClock clock;
    TextActions actions{selection, inserter, clock, [this](const QString& message) { told.push_back(message); }};
    std::optional<QString> copiedSelection;
    std::vector<QString> told;
    std::vector<QString> pasted;
};

TEST_F(TextActionsTest, TheSelectionIsReplacedByItsTransform) {
    // `straße` grows by one letter in upper case, so converting character by character in place
    // would not be enough.
    const struct {
        TextAction action;
        const char* selected;
        const char* result;
    } cases[] = {
        {TextAction::uppercase, "straße", "STRASSE"},
        {TextAction::lowercase, "ÀÉÎ Σ", "àéî σ"},
        {TextAction::toCamelCase, "hello world-foo", "helloWorldFoo"},
        {TextAction::toSnakeCase, "fooBarBaz", "foo_bar_baz"},
        {TextAction::formatJSON, R"({"b":2,"a":1})", "{\n  \"a\" : 1,\n  \"b\" : 2\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        pasted.clear();
        platform.focusedApplication.selection = QString::fromUtf8(c.selected);
        actions.execute(c.action);
        // Checked without advancing the scheduler: when the element reports its selection, the
        // paste chord is sent before `execute` returns.
        EXPECT_EQ(pasted, std::vector<QString>{QString::fromUtf8(c.result)});
    }
}

TEST_F(TextActionsTest, NothingIsInsertedWithoutASelectionOrForTextThatIsNotJSON) {
    // Three ways to have nothing to format: empty text, valid JSON that is neither object nor
    // array, and text that does not parse.
    for (const char* selected : {"", "42", "{broken"}) {
        platform.focusedApplication.selection = QString::fromUtf8(selected);
        actions.execute(TextAction::formatJSON);
    }
    // No selection through the element, nor through the copy fallback.
    platform.focusedApplication.selection.reset();
    actions.execute(TextAction::uppercase);
    // The copy fallback waits on the scheduler, so time has to pass before a missing paste proves
    // anything.
    scheduler.advance(1s);
    EXPECT_TRUE(pasted.empty());
}

TEST_F(TextActionsTest, ASelectionThatCannotBeReadIsToldAndAnEmptyOneIsNot) {
    // The optional holds an empty string here: the element did report its selection, and it is
    // empty. `reset()` below means that the element reports nothing, which starts the copy
    // fallback and is the case worth a message.
    platform.focusedApplication.selection = QString();
    actions.execute(TextAction::uppercase);
    EXPECT_TRUE(told.empty());
    // Nothing copied on the copy chord.
    platform.focusedApplication.selection.reset();
    actions.execute(TextAction::uppercase);
    scheduler.advance(Selection::copyWait);
    EXPECT_EQ(told, std::vector<QString>{TextActions::readFailedMessage});
    EXPECT_TRUE(pasted.empty());
}

TEST_F(TextActionsTest, AClipboardThatCannotBeSavedIsLeftAloneAndToldWhy) {
    // One item carries two types and only the image cannot be read. That is enough to refuse,
    // because putting back the text alone would lose the image.
    platform.pasteboard.copy({{{PasteboardType::plainText, "the user's"}, {QStringLiteral("public.png"), "png"}}});
    platform.pasteboard.makeUnreadable(QStringLiteral("public.png"));
    copiedSelection = QStringLiteral("hello");
    // Neither the copy of a selection the element does not report nor the paste of a result takes it.
    platform.focusedApplication.selection.reset();
    // This call needs the clipboard for copying. The one below gets its text from the element and
    // needs the clipboard for pasting, so each route has to refuse by itself.
    actions.execute(TextAction::uppercase);
    platform.focusedApplication.selection = QStringLiteral("hello");
    actions.execute(TextAction::uppercase);
    ASSERT_EQ(told.size(), 2u);
    for (const QString& message : told)
        EXPECT_TRUE(message.startsWith(QStringLiteral("Clipboard left as it is: "))) << message.toStdString();
    EXPECT_TRUE(pasted.empty());
    // No chord was sent, so both calls stopped before touching the application, not merely before
    // the paste.
    EXPECT_TRUE(platform.keySynthesizer.chords.empty());
    EXPECT_EQ(platform.pasteboard.ownWrites(), 0);
}

TEST_F(TextActionsTest, InATerminalTheLineBreaksASelectionEndsWithAreNotPastedBack) {
    struct Case {
        const char* application;
        const char* selected;
        const char* result;
    };
    // Only the breaks at the end go: `one\ntwo\r\n\n` loses its last three characters and keeps
    // the break in the middle. A lone line break leaves nothing, so no paste is sent. In a
    // terminal a pasted final break could run the line as a command.
    const Case cases[] = {
        {"xterm", "teh cat\n", "TEH CAT"},
        {"xterm", "one\ntwo\r\n\n", "ONE\nTWO"},
        {"xterm", "\n", nullptr},
        // Elsewhere a line break is text like any other.
        {"org.example.editor", "teh cat\n", "TEH CAT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.application) + " " + c.selected);
        pasted.clear();
        platform.focusedApplication.target = ApplicationTarget{7, QString::fromLatin1(c.application), std::nullopt};
        platform.focusedApplication.selection = QString::fromLatin1(c.selected);
        actions.execute(TextAction::uppercase);
        EXPECT_EQ(pasted, c.result ? std::vector<QString>{QString::fromLatin1(c.result)} : std::vector<QString>{});
    }
}

TEST_F(TextActionsTest, AnApplicationThatDoesNotReportItsSelectionIsAskedToCopyIt) {
    // The result can only stem from this text, which reaches the action through the copy chord.
    copiedSelection = QStringLiteral("Hello World");
    actions.execute(TextAction::toSnakeCase);
    scheduler.advance(1s);
    EXPECT_EQ(pasted, std::vector<QString>{QStringLiteral("hello_world")});
}

// The keys the user types while an action copies and pastes are kept from the window from the action's start
// until the window has asked for its result; the copy waits for the key that chose the action to come up.
TEST_F(TextActionsTest, TypingLastsFromTheChoiceUntilTheWindowAskedForTheResult) {
    std::vector<bool> typing;
    actions.setTypingChanged([&typing](bool value) { typing.push_back(value); });
    copiedSelection = QStringLiteral("hello world");
    // The window asks for the pasted text a moment after the paste chord.
    const auto copyOnly = platform.keySynthesizer.onChord;
    // Swallows the paste chord so that nobody reads the pasteboard yet. The handler refers to
    // locals of this test, including the saved handler it passes other chords to.
    platform.keySynthesizer.onChord = [&](const KeyChord& chord) {
        if (chord.key != VirtualKey::v)
            copyOnly(chord);
    };
    platform.keySynthesizer.keyHeld = true;
    actions.execute(TextAction::uppercase, keyU);
    // Typing is reported at once, although the held key still keeps the copy from starting.
    EXPECT_EQ(typing, std::vector<bool>{true});
    EXPECT_EQ(platform.keySynthesizer.heldKeys, std::vector<std::optional<quint16>>{std::optional<quint16>(keyU)});
    EXPECT_TRUE(platform.keySynthesizer.chords.empty());

    platform.keySynthesizer.release();
    scheduler.advance(Selection::copyPollInterval);
    // One poll after the release both chords are out: the copy, then the paste of its result.
    ASSERT_EQ(platform.keySynthesizer.chords.size(), 2u);
    scheduler.advance(TextInserter::pasteLookInterval * 3);
    EXPECT_EQ(typing, std::vector<bool>{true});
    // This read stands in for the window asking for the text. It must come before the next
    // advance, because the next look at the pasteboard notices it and ends the typing.
    EXPECT_EQ(platform.pasteboard.paste(), QStringLiteral("HELLO WORLD"));
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(typing, (std::vector<bool>{true, false}));
}

TEST_F(TextActionsTest, AnActionWithoutAResultEndsItsTypingAndOverlappingActionsEndWithTheLast) {
    std::vector<bool> typing;
    actions.setTypingChanged([&typing](bool value) { typing.push_back(value); });
    struct Case {
        const char* name;
        TextAction action;
        std::optional<const char*> selected;
    };
    const Case cases[] = {
        {"empty selection", TextAction::uppercase, ""},
        {"not JSON", TextAction::formatJSON, "{broken"},
        {"nothing copied", TextAction::uppercase, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typing.clear();
        platform.focusedApplication.selection =
            c.selected ? std::optional<QString>(QString::fromUtf8(*c.selected)) : std::nullopt;
        actions.execute(c.action, keyU);
        // The full copy wait is needed for the last case, which ends only when the wait for copied
        // text runs out.
        scheduler.advance(Selection::copyWait);
        EXPECT_EQ(typing, (std::vector<bool>{true, false}));
    }
    typing.clear();
    platform.focusedApplication.selection.reset();
    // The first action waits for a copy that never comes, and the second starts meanwhile. The
    // listener hears one `true` for both, and `false` only after the copy wait of the first has
    // passed, not once per action.
    actions.execute(TextAction::uppercase, keyU);
    actions.execute(TextAction::insertDate, keyU);
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(typing, std::vector<bool>{true});
    scheduler.advance(Selection::copyWait);
    EXPECT_EQ(typing, (std::vector<bool>{true, false}));
}

TEST_F(TextActionsTest, InsertDateInsertsTheLocalTimeWithoutReadingTheSelection) {
    // A selection is present on purpose: the single paste holds just the date, so the selected
    // text was not used.
    platform.focusedApplication.selection = QStringLiteral("kept");
    actions.execute(TextAction::insertDate);
    EXPECT_EQ(pasted, std::vector<QString>{QStringLiteral("2025-03-02 09:05")});
}

} // namespace
} // namespace velto
