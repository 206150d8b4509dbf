/*
 * Checks writeFileAtomically on real files, each test in a temporary home of its own. A test sets
 * up the folder, file or link, makes the call, then looks at what is on disk: content, mode,
 * owner, or the entries of the folder. The call gives an optional error message, so ASSERT_FALSE
 * around it means that the write succeeded. The link tests come as a pair, one for each setting of
 * keepSymbolicLink.
 */
#include "base/atomic_file.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velto {
namespace {

// Uses lstat, so a link would report its own mode and not its target's. The mask drops the file
// type and keeps the permission, set-id and sticky bits: 0100640 becomes 0640. Should lstat fail,
// the zeroed struct gives 0 and the test goes on, already marked as failed.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 07777;
}

// Hidden entries are listed too, or a leftover temporary file with a leading dot would go
// unnoticed.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporaryFile) {
    test::TempHome home;
    home.write("data/file.txt", "old");
    ASSERT_FALSE(writeFileAtomically(home.file("data/file.txt"), "new"));
    EXPECT_EQ(home.read("data/file.txt"), "new");
    EXPECT_EQ(entriesOf(home.file("data")), QStringList{"file.txt"});
}

TEST(AtomicFile, CreatesFileWithRequestedMode) {
    test::TempHome home;
    // The folder has to exist first: a write into a missing one is an error.
    QDir().mkpath(home.file("data"));
    ASSERT_FALSE(writeFileAtomically(home.file("data/secret.json"), "{}", {.mode = 0600}));
    EXPECT_EQ(permissionsOf(home.file("data/secret.json")), 0600u);
}

// The replaced file's mode, owner and group stay when asked, through a link too (where the process may give
// the owner: the suite runs as root); a new file takes the mode asked for.
TEST(AtomicFile, KeepsTheReplacedFilesModeAndOwnerWhenAsked) {
    test::TempHome home;
    home.write("data/config.json", "old");
    // 0640 is neither the 0600 asked for below nor the default 0644, so the later checks can tell
    // which of the three modes was applied.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("data/config.json")).constData(), 0640), 0);
    // Without the right to change owners this fails, and only the owner and group checks are
    // skipped; those on content and mode still run.
    const bool mayGive =
        ::chown(QFile::encodeName(home.file("data/config.json")).constData(), 65534, 65534) == 0;
    ASSERT_TRUE(QFile::link(home.file("data/config.json"), home.file("data/link.json")));
    const AtomicWriteOptions keeping{.mode = 0600, .keepSymbolicLink = true, .keepModeAndOwner = true};

    ASSERT_FALSE(writeFileAtomically(home.file("data/link.json"), "new", keeping));
    EXPECT_EQ(home.read("data/config.json"), "new");
    EXPECT_EQ(permissionsOf(home.file("data/config.json")), 0640u);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.file("data/config.json")).constData(), &info), 0);
    if (mayGive) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    // Nothing is there to take a mode from, so the 0600 in the same options applies.
    ASSERT_FALSE(writeFileAtomically(home.file("data/new.json"), "new", keeping));
    EXPECT_EQ(permissionsOf(home.file("data/new.json")), 0600u);
    // Not asked: the mode asked for.
    ASSERT_FALSE(writeFileAtomically(home.file("data/config.json"), "again"));
    // The file was still 0640 before this write, so 0644 shows that the old mode was not carried
    // over.
    EXPECT_EQ(permissionsOf(home.file("data/config.json")), 0644u);
}

TEST(AtomicFile, KeepsSymbolicLinkWhenAsked) {
    test::TempHome home;
    home.write("real/target.json", "old");
    QDir().mkpath(home.file("link"));
    ASSERT_TRUE(QFile::link(home.file("real/target.json"), home.file("link/config.json")));

    ASSERT_FALSE(writeFileAtomically(home.file("link/config.json"), "new", {.keepSymbolicLink = true}));
    // Both checks are needed: the first fails if the link was replaced by a file, the second if
    // the new content never reached the target.
    EXPECT_TRUE(QFileInfo(home.file("link/config.json")).isSymLink());
    EXPECT_EQ(home.read("real/target.json"), "new");
}

TEST(AtomicFile, ReplacesSymbolicLinkItselfByDefault) {
    test::TempHome home;
    home.write("real/target.json", "old");
    QDir().mkpath(home.file("link"));
    ASSERT_TRUE(QFile::link(home.file("real/target.json"), home.file("link/credentials.json")));

    ASSERT_FALSE(writeFileAtomically(home.file("link/credentials.json"), "new"));
    EXPECT_FALSE(QFileInfo(home.file("link/credentials.json")).isSymLink());
    EXPECT_EQ(home.read("link/credentials.json"), "new");
    // The target's old content proves that the write did not pass through the link; reading by the
    // link's path alone would give "new" either way.
    EXPECT_EQ(home.read("real/target.json"), "old");
}

TEST(AtomicFile, MissingFolderIsReportedAndNothingIsWritten) {
    test::TempHome home;
    const auto error = writeFileAtomically(home.file("absent/file.txt"), "x");
    // Stops here when there is no error, since the next line dereferences it.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Cannot write " + home.file("absent/file.txt") + ": its folder " + home.file("absent") +
                          " does not exist");
    EXPECT_FALSE(QFileInfo::exists(home.file("absent/file.txt")));
}

} // namespace
} // namespace velto
