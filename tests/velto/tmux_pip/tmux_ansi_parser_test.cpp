/*
 * Checks how terminal text with escape sequences becomes runs of text, colour and font weight.
 * Most cases go through runsOf(), which parses with a known font, checks size and pitch, and
 * reduces each run to the three properties that the tables list. The palette is tested by itself,
 * and the last test feeds in a capture from a private tmux server, so that the parser also meets
 * sequences as tmux writes them.
 */
#include "velto/tmux_pip/tmux_ansi_parser.h"

#include "support/tmux_server.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <cmath>

namespace velto {
namespace {

using TmuxANSIParser::colorFrom256;
using TmuxANSIParser::defaultColor;

// The parser's own shades, not pure red and green. The normal and the bright code share one shade:
// 31 and 91 are both this red, as are palette entries 1 and 9.
const QColor red(255, 69, 58);
const QColor green(48, 209, 88);
const QColor white(255, 255, 255);

struct StyleCase {
    QString text;
    QColor color;
    QFont::Weight weight;
};

// Besides converting, checks that every run keeps the caller's size of 11 and a fixed pitch,
// without which terminal columns would not line up.
std::vector<StyleCase> runsOf(const QString& text) {
    QFont font;
    font.setPointSize(11);
    std::vector<StyleCase> runs;
    for (const StyledRun& run : TmuxANSIParser::parse(text, font)) {
        EXPECT_EQ(run.font.pointSize(), 11);
        // Either the font asks for a fixed pitch or the font that the system really picked has
        // one; which of the two holds depends on the installed fonts.
        EXPECT_TRUE(run.font.fixedPitch() || QFontInfo(run.font).fixedPitch())
            << run.font.family().toStdString();
        runs.push_back({run.text, run.color, static_cast<QFont::Weight>(run.font.weight())});
    }
    return runs;
}

struct Case {
    const char* name;
    QString input;
    std::vector<StyleCase> expected;
};

// The extended colours are the subtle rows: their arguments must not be read as codes of their
// own. In 48;2;1;2;31;1 the first five numbers form the background, so 31 does not turn the text
// red and only the final 1 acts, as bold. In 48;5;1;32 three numbers are consumed and 32 gives
// green. Index 196 is 16 + 36 * 5, full red in the colour cube.
TEST(TmuxANSIParser, TurnsSequencesIntoStyledRuns) {
    const QString esc = QStringLiteral("\x1b");
    const Case cases[] = {
        {"plain text is one default run", "hello", {{"hello", defaultColor(), QFont::Normal}}},
        {"empty text gives nothing", "", {}},
        {"bold red then reset",
         esc + "[1;31mERR" + esc + "[0m ok",
         {{"ERR", red, QFont::Bold}, {" ok", defaultColor(), QFont::Normal}}},
        {"empty parameters reset",
         esc + "[31ma" + esc + "[mb",
         {{"a", red, QFont::Normal}, {"b", defaultColor(), QFont::Normal}}},
        {"00 resets through the number 0",
         esc + "[1;32ma" + esc + "[00mb",
         {{"a", green, QFont::Bold}, {"b", defaultColor(), QFont::Normal}}},
        {"bold wins over dim", esc + "[1;2mx", {{"x", defaultColor(), QFont::Bold}}},
        {"dim alone is light", esc + "[2mx", {{"x", defaultColor(), QFont::Light}}},
        {"22 keeps the colour",
         esc + "[1;91ma" + esc + "[22mb",
         {{"a", red, QFont::Bold}, {"b", red, QFont::Normal}}},
        {"39 restores the default colour",
         esc + "[32ma" + esc + "[39mb",
         {{"a", green, QFont::Normal}, {"b", defaultColor(), QFont::Normal}}},
        {"indexed foreground", esc + "[38;5;196mx", {{"x", QColor::fromRgbF(1, 0, 0), QFont::Normal}}},
        {"indexed out of range is white", esc + "[38;5;300mx", {{"x", white, QFont::Normal}}},
        {"38;5 without index changes nothing", esc + "[38;5mx", {{"x", defaultColor(), QFont::Normal}}},
        {"38 not followed by 5 or 2 leaves the rest to the table",
         esc + "[38;1mx",
         {{"x", defaultColor(), QFont::Bold}}},
        {"background codes change nothing", esc + "[41;101mx", {{"x", defaultColor(), QFont::Normal}}},
        {"24-bit foreground is consumed whole, not read as dim and black",
         esc + "[38;2;0;30;2mx",
         {{"x", defaultColor(), QFont::Normal}}},
        {"24-bit background is consumed whole",
         esc + "[48;2;1;2;31;1mx",
         {{"x", defaultColor(), QFont::Bold}}},
        {"indexed background is consumed whole", esc + "[48;5;1;32mx", {{"x", green, QFont::Normal}}},
        {"colon sub-parameters are removed without effect",
         "a" + esc + "[4:3mb" + esc + "[58:2::1:2:3mc",
         {{"a", defaultColor(), QFont::Normal},
          {"b", defaultColor(), QFont::Normal},
          {"c", defaultColor(), QFont::Normal}}},
        {"leading and adjacent sequences make no empty runs",
         esc + "[31m" + esc + "[1mx",
         {{"x", red, QFont::Bold}}},
        {"non-matching sequences stay as text",
         esc + "[?25hx",
         {{esc + "[?25hx", defaultColor(), QFont::Normal}}},
        {"non-numeric pieces are dropped", esc + "[;31;;mx", {{"x", red, QFont::Normal}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StyleCase> runs = runsOf(c.input);
        // Must stop here on a mismatch, since the loop indexes both lists by the same i. It ends
        // the whole test, so the cases after it are not run.
        ASSERT_EQ(runs.size(), c.expected.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.expected[i].text);
            EXPECT_EQ(runs[i].color, c.expected[i].color) << runs[i].color.name().toStdString();
            EXPECT_EQ(runs[i].weight, c.expected[i].weight);
        }
    }
}

// Three ranges: 0 to 15 are named colours, 16 to 231 a cube of six levels per channel, and 232 to
// 255 a ramp of greys. Indexes outside them, on either side, give white.
TEST(TmuxANSIParser, Palette) {
    EXPECT_EQ(colorFrom256(1), red);
    EXPECT_EQ(colorFrom256(9), red);
    EXPECT_EQ(colorFrom256(0), QColor(0, 0, 0));
    EXPECT_EQ(colorFrom256(15), white);
    EXPECT_EQ(colorFrom256(-1), white);
    EXPECT_EQ(colorFrom256(256), white);
    EXPECT_EQ(colorFrom256(16), QColor::fromRgbF(0, 0, 0));
    EXPECT_EQ(colorFrom256(231), QColor::fromRgbF(1, 1, 1));
    // Index 110: levels 2, 3 and 4 out of 5 give 0.4, 0.6 and 0.8, so the steps of the cube are
    // even.
    EXPECT_EQ(colorFrom256(16 + 36 * 2 + 6 * 3 + 4), QColor::fromRgbF(0.4, 0.6, 0.8));
    // 244 is step 12 of the 23 steps from 232, about 0.52. The ramp runs from 0.05 to 0.95, so it
    // reaches neither black nor white.
    EXPECT_NEAR(colorFrom256(244).redF(), 12.0 / 23.0 * 0.9 + 0.05, 1e-3);
    EXPECT_NEAR(colorFrom256(232).redF(), 0.05, 1e-3);
    EXPECT_NEAR(colorFrom256(255).redF(), 0.95, 1e-3);
}

TEST(TmuxANSIParser, ReadsARealCaptureOfBoldRedText) {
    test::TmuxServer server;
    ASSERT_TRUE(server.isRunning());
    // The doubled backslash leaves \033 for the shell's printf to turn into the escape character,
    // so the command line as typed holds none itself.
    server.runInPane(QStringLiteral("%0"),
                     QStringLiteral("clear; printf '\\033[1;31mALERT\\033[0m calm\\n'"));
    QString capture;
    ASSERT_TRUE(test::TmuxServer::waitFor([&] {
        // Overwritten at every attempt; the capture that met the condition is the one parsed
        // below. The -e option makes tmux keep the colours as sequences, and a failed call counts
        // as empty text and is tried again.
        capture = server
                      .tmux({QStringLiteral("capture-pane"), QStringLiteral("-e"), QStringLiteral("-p"),
                             QStringLiteral("-t"), QStringLiteral("%0")})
                      .value_or(QString());
        // The typed command holds "calm" too; once it is cleared away, only the printed line does.
        return capture.contains(QStringLiteral("calm")) && !capture.contains(QStringLiteral("printf"));
    }));

    const std::vector<StyleCase> runs = runsOf(capture);
    // Matching the whole run shows that it was cut exactly at the two sequences, with no
    // neighbouring text in it.
    const auto alert =
        std::find_if(runs.begin(), runs.end(), [](const StyleCase& run) { return run.text == "ALERT"; });
    ASSERT_NE(alert, runs.end());
    EXPECT_EQ(alert->color, red);
    EXPECT_EQ(alert->weight, QFont::Bold);
    const auto after = std::next(alert);
    ASSERT_NE(after, runs.end());
    // Only the start is compared, because the default run goes on with the line break and the
    // shell's next prompt.
    EXPECT_TRUE(after->text.startsWith(QStringLiteral(" calm")));
    EXPECT_EQ(after->weight, QFont::Normal);
    // Covers the whole screen, prompt included: no sequence that tmux wrote may be left over as
    // text.
    for (const StyleCase& run : runs)
        EXPECT_FALSE(run.text.contains(QChar(0x1b))) << run.text.toStdString();
}

} // namespace
} // namespace velto
