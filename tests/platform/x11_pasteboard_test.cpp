// The desktop's clipboard as the general pasteboard, against other clients on a private display: every
// offered name is listed, one type is read at a time, changes by others are reported, and file lists travel
// in the forms file managers use.
#include "platform/linux/qt_pasteboard.h"

#include "support/clipboard_owner.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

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
    std::unique_ptr<ClipboardOwner> copy(const QStringList& targets) {
        const qint64 before = pasteboard.changeCount();
        auto owner = std::make_unique<ClipboardOwner>(targets);
        EXPECT_TRUE(owner->owns());
        EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() != before; }, waitMs));
        return owner;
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
