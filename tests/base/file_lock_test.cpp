/*
 * Checks the lock that guards a data file through a hidden file beside it, ".data.json.lock" for
 * "data.json". acquire() gives either a lock, held for as long as the object lives, or an error
 * with a message and an error number. The lock file stays after release, and a link or a FIFO in
 * its place is refused.
 */
#include "base/file_lock.h"

#include "support/temp_home.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

// The failure of taking the lock with its error number, or "locked".
QString outcome(const std::variant<FileLock, FileLockError>& lock) {
    const auto* error = std::get_if<FileLockError>(&lock);
    return error ? QStringLiteral("%1 (%2)").arg(error->message).arg(error->error) : QStringLiteral("locked");
}

TEST(FileLock, OneHolderAtATimeAndTheNextOnceItIsReleased) {
    test::TempHome home;
    const QString path = home.file("data.json");
    const QString lockPath = home.file(".data.json.lock");
    {
        const auto first = FileLock::acquire(path, 0ms);
        ASSERT_EQ(outcome(first), "locked");
        // The first lock is still alive in this scope, so a second attempt fails after its 20 ms
        // even within the same process.
        EXPECT_EQ(
            outcome(FileLock::acquire(path, 20ms)),
            QStringLiteral("cannot lock %1: another process holds it (%2)").arg(lockPath).arg(EWOULDBLOCK));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(lockPath).constData(), &status), 0);
        // Only the owner may read or write the lock file.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(outcome(FileLock::acquire(path, 0ms)), "locked") << "released with its holder";
    EXPECT_TRUE(QFileInfo::exists(lockPath)) << "never deleted, so that every process locks the same file";
}

TEST(FileLock, IsNeverTakenThroughALinkOrOnSomethingElseInItsPlace) {
    test::TempHome home;
    const QString path = home.file("data.json");
    const QString lockPath = home.file(".data.json.lock");
    // The link's target does not exist, so following the link would show up as a newly created
    // file.
    ASSERT_TRUE(QFile::link(home.file("target"), lockPath));
    EXPECT_EQ(
        outcome(FileLock::acquire(path, 0ms)),
        QStringLiteral("cannot lock %1: Too many levels of symbolic links (%2)").arg(lockPath).arg(ELOOP));
    EXPECT_FALSE(QFileInfo::exists(home.file("target"))) << "the link was not followed";

    ASSERT_TRUE(QFile::remove(lockPath));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0);
    // The number is 0 because no system call failed: the file was opened and then turned down for
    // its type.
    EXPECT_EQ(outcome(FileLock::acquire(path, 0ms)), "cannot lock " + lockPath + ": not a regular file (0)")
        << "a FIFO without a reader is neither waited for nor locked";
}

} // namespace
} // namespace velto
