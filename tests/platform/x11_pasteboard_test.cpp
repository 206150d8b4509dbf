// The desktop's clipboard as the general pasteboard, against other clients on a private display: every
// offered name is listed, one type is read at a time, changes by others are reported, and file lists travel
// in the forms file managers use. The reader of another thread asks on a connection of its own, refuses
// data larger than it keeps, and gives up on an owner that never answers.
#include "platform/linux/qt_pasteboard.h"
#include "platform/linux/x11/x11_selection_reader.h"

#include "support/clipboard_owner.h"
#include "support/x11_client_window.h"
#include "support/x11_selection_claim.h"

#include <QProcess>
#include <QtGui/private/qtx11extras_p.h>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace velto::test {
namespace {

using namespace std::chrono_literals;

constexpr int waitMs = 10000;

// What another client reads; this process keeps serving its own clipboard meanwhile.
QByteArray xclipOutput(const QString& target) {
    QProcess process;
    process.start("xclip", {"-selection", "clipboard", "-o", "-t", target});
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs));
    return process.readAllStandardOutput();
}

class X11PasteboardTest : public ::testing::Test {
protected:
    // The program takes the clipboard back, so that no owner vanishes with the clipboard after the test, and
    // serves it once, which takes in the desktop's notices still on their way: none reaches the next test.
    void TearDown() override {
        pasteboard.write({{{PasteboardType::plainText, "end of test"}}});
        EXPECT_EQ(xclipOutput("UTF8_STRING"), "end of test");
    }

    // Another client takes the clipboard; waits until the pasteboard has seen the change.
    std::unique_ptr<ClipboardOwner> copy(const QStringList& targets,
                                         ClipboardOwner::Answers answers = ClipboardOwner::Answers::asked) {
        const qint64 before = pasteboard.changeCount();
        auto owner = std::make_unique<ClipboardOwner>(targets, -1, answers);
        EXPECT_TRUE(owner->owns());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() != before; }, waitMs));
        return owner;
    }

    // xclip takes the clipboard with one target and serves it until the test ends.
    std::unique_ptr<XclipCopy> xclipCopy(const QString& target, const QByteArray& data) {
        const qint64 before = pasteboard.changeCount();
        auto xclip = std::make_unique<XclipCopy>(target, data);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() != before; }, waitMs));
        return xclip;
    }

    QtPasteboard pasteboard;
};

TEST_F(X11PasteboardTest, EveryOfferedNameIsListedAndEachTypeReadAlone) {
    const auto owner = copy({"UTF8_STRING=secret ✓", "x-kde-passwordManagerHint=secret",
                             "org.nspasteboard.ConcealedType=", "com.agilebits.onepassword=1"});
    const std::vector<QStringList> types = pasteboard.itemTypes();
    ASSERT_EQ(types.size(), 1u);
    for (const char* type :
         {"public.utf8-plain-text", "org.nspasteboard.ConcealedType", "com.agilebits.onepassword", "TARGETS"})
        EXPECT_TRUE(types[0].contains(type)) << type << " in " << types[0].join(' ').toStdString();
    EXPECT_EQ(types[0].count("org.nspasteboard.ConcealedType"), 1);
    EXPECT_EQ(pasteboard.data(0, "public.utf8-plain-text"), QByteArray("secret ✓"));
    EXPECT_EQ(pasteboard.data(0, "public.html"), std::nullopt);
    EXPECT_EQ(pasteboard.data(1, "public.utf8-plain-text"), std::nullopt);
}

// The desktop's selection of the moment is read under each standard name of plain text alone, as terminals
// offer it (terminology only as UTF-8 text and its own markup).
TEST_F(X11PasteboardTest, TheSelectionOfTheMomentIsReadUnderEveryNameOfPlainText) {
    for (const char* target : {"UTF8_STRING", "STRING", "text/plain", "text/plain;charset=utf-8"}) {
        SCOPED_TRACE(target);
        // Latin-1 under STRING; each case's own text, so that none passes on the one before.
        const QString text = QStringLiteral("grüße ") + QString::fromLatin1(target);
        const XclipCopy selected(QString::fromLatin1(target),
                                 QByteArray(target) == "STRING" ? text.toLatin1() : text.toUtf8(),
                                 XclipCopy::Selection::primary);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.primarySelectionText() == text; }, waitMs))
            << pasteboard.primarySelectionText().value_or("(none)").toStdString();
    }
}

TEST_F(X11PasteboardTest, AWriteTakesTheClipboardFromAClaimLaterThanTheEventsThisProgramHasSeen) {
    // The program has handled an event, and a terminal copies on a key this program never sees; the program
    // writes before any later event reaches it.
    QX11Info::setAppTime(QX11Info::getTimestamp());
    const X11ClipboardClaim claim;
    ASSERT_TRUE(claim.owns());
    pasteboard.write({{{PasteboardType::plainText, "ours"}}});
    EXPECT_TRUE(pasteboard.ownsContent());
    EXPECT_FALSE(claim.owns());
}

TEST_F(X11PasteboardTest, TheReaderListsAndReadsOnAConnectionOfItsOwnUpToItsLimit) {
    const auto owner = copy({"UTF8_STRING=secret ✓", "x-kde-passwordManagerHint=secret", "text/html=<b>x</b>",
                             "x-special/gnome-copied-files=copy\nfile:///tmp/a%20b"});
    X11SelectionReader reader;
    const std::vector<QStringList> types = reader.itemTypes();
    ASSERT_EQ(types.size(), 1u);
    for (const char* type :
         {"public.utf8-plain-text", "org.nspasteboard.ConcealedType", "public.html", "public.file-url", "TARGETS"})
        EXPECT_TRUE(types[0].contains(type)) << type << " in " << types[0].join(' ').toStdString();
    EXPECT_EQ(reader.data(0, "public.utf8-plain-text", 100), QByteArray("secret ✓"));
    EXPECT_EQ(reader.data(0, "public.html", 8), QByteArray("<b>x</b>"));
    EXPECT_EQ(reader.data(0, "public.html", 7), std::nullopt);
    EXPECT_EQ(reader.data(0, "public.file-url", 100), QByteArray("file:///tmp/a%20b\r\n"));
    EXPECT_EQ(reader.data(0, "public.png", 100), std::nullopt);
    EXPECT_EQ(reader.data(1, "public.utf8-plain-text", 100), std::nullopt);
}

TEST_F(X11PasteboardTest, TheReaderTakesIncrementsAndStopsWhereTheyPassItsLimit) {
    // More than one request can carry: the owner hands it over in increments (xclip announces no size).
    const QByteArray text(3 * 1024 * 1024, 'x');
    const struct {
        const char* name;
        qsizetype limit;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"within the limit", text.size(), text},
        {"over the limit", text.size() - 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // xclip serves nothing more once a reader gave up on its transfer.
        const auto xclip = xclipCopy("UTF8_STRING", text);
        X11SelectionReader reader;
        ASSERT_EQ(reader.itemTypes().size(), 1u);
        EXPECT_EQ(reader.data(0, PasteboardType::plainText, c.limit), c.expected);
        // Taken back before xclip ends, so that the next copy is the only change.
        pasteboard.write({{{PasteboardType::plainText, "between copies"}}});
    }
}

TEST_F(X11PasteboardTest, TheReaderGivesUpOnAnOwnerThatNeverAnswersAndDoesNotAskAgain) {
    ClipboardOwner hung({"UTF8_STRING=never handed over"}, -1, ClipboardOwner::Answers::never);
    ASSERT_TRUE(hung.owns());
    X11SelectionReader reader(X11SelectionReader::Waits{.answer = 100ms, .read = 10s});
    EXPECT_TRUE(reader.itemTypes().empty());
    // Its request went with its window: an answer now would find nobody.
    EXPECT_TRUE(hung.waitForEvent("abandoned", 1, waitMs));
    EXPECT_EQ(reader.data(0, PasteboardType::plainText, 100), std::nullopt);
    EXPECT_EQ(hung.events().count("asked"), 1);
}

// A clipboard history (an input method's) reads each new content at once; the paste is served only when the
// program with the keys takes it, here a window of this process on a connection of its own.
TEST_F(X11PasteboardTest, AnOwnWriteIsTakenOnlyWhenTheProgramWithTheKeysReadsIt) {
    X11ClientWindow focused(X11ClientWindow::Options{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused.isViewable(); }, waitMs));
    ASSERT_EQ(QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(focused.id())}), 0);
    pasteboard.write({{{PasteboardType::plainText, "pasted"}}});
    EXPECT_EQ(xclipOutput("UTF8_STRING"), "pasted");
    EXPECT_FALSE(pasteboard.ownWriteTaken());
    // This thread serves the clipboard while the reader asks.
    auto read = std::async(std::launch::async, [] {
        X11SelectionReader reader;
        return reader.itemTypes().empty() ? std::nullopt : reader.data(0, PasteboardType::plainText, 100);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.wait_for(0s) == std::future_status::ready; }, waitMs));
    EXPECT_EQ(read.get(), QByteArray("pasted"));
    EXPECT_TRUE(pasteboard.ownWriteTaken());
}

// Why a whole content was not read: an owner still handing a large copy over when the time ran out is told
// apart from one that never answered.
TEST_F(X11PasteboardTest, AContentStillOnItsWayWhenTheTimeRunsOutIsToldApartFromNoAnswer) {
    using Failure = PasteboardContentRead::Failure;
    const struct {
        const char* name;
        ClipboardOwner::Answers answers;
        Failure failure;
    } cases[] = {
        {"50 MB in pieces", ClipboardOwner::Answers::trickling, Failure::stillSending},
        {"a hung owner", ClipboardOwner::Answers::never, Failure::noAnswer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = copy({"UTF8_STRING=x"}, c.answers);
        X11SelectionReader reader;
        EXPECT_EQ(reader.wholeContent(64 * 1024 * 1024, 1000ms).failure, c.failure);
    }
}

TEST_F(X11PasteboardTest, ChangesByOthersAreReportedAndOwnWritesAreNot) {
    int changes = 0;
    const Subscription subscription = pasteboard.onChanged([&] { ++changes; });
    pasteboard.write({{{PasteboardType::plainText, "own"}}});
    ASSERT_EQ(xclipOutput("UTF8_STRING"), "own");
    EXPECT_EQ(changes, 0);
    // Taking the clipboard from this process may be reported twice: as lost here, and as owned there.
    const auto owner = copy({"UTF8_STRING=foreign"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 1; }, waitMs));
    EXPECT_EQ(pasteboard.data(0, PasteboardType::plainText), QByteArray("foreign"));
}

TEST_F(X11PasteboardTest, FileListsOfFileManagersAreReadAndWritten) {
    const auto owner =
        copy({"x-special/gnome-copied-files=copy\nfile:///tmp/a%20b\nfile:///tmp/c", "UTF8_STRING=/tmp/a b"});
    EXPECT_TRUE(pasteboard.itemTypes()[0].contains("public.file-url"));
    EXPECT_EQ(pasteboard.data(0, "public.file-url"), QByteArray("file:///tmp/a%20b\r\nfile:///tmp/c\r\n"));

    pasteboard.write({{{"public.file-url", "file:///tmp/a%20b"}, {PasteboardType::plainText, "names"}},
                      {{"public.file-url", "file:///tmp/c"}}});
    EXPECT_EQ(xclipOutput("text/uri-list"), "file:///tmp/a%20b\r\nfile:///tmp/c\r\n");
    EXPECT_EQ(xclipOutput("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b\nfile:///tmp/c");
    EXPECT_EQ(xclipOutput("UTF8_STRING"), "names");
}

} // namespace
} // namespace velto::test
