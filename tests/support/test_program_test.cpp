// What every test program sets up for its tests, whoever runs it: folders of its own instead of the user's,
// and Qt's strings shown as text when a comparison fails.
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(TestProgram, HasAHomeAndRuntimeFolderOfItsOwn) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(QDir::homePath(), QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath());
    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(runtime.isDir());
    EXPECT_TRUE(runtime.absoluteFilePath().startsWith(QDir::homePath() + u'/'));
    EXPECT_EQ(runtime.permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(QDir::tempPath().startsWith(QDir::homePath() + u'/'));
}

TEST(TestProgram, ShowsQtStringsAsText) {
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Grüße")), "\"Grüße\"");
    EXPECT_EQ(testing::PrintToString(QStringList{"a", "b c"}), "{ \"a\", \"b c\" }");
    EXPECT_EQ(testing::PrintToString(QStringList{}), "{}");
    EXPECT_EQ(testing::PrintToString(std::optional<QString>(QStringLiteral("x"))), "(\"x\")");
}

} // namespace
