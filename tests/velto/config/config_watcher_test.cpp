/*
 * Checks that the watcher reports changes to a configuration file once per burst and keeps
 * following the file's path when files or folders are removed, renamed or replaced. Real file
 * operations in a temporary home raise the notifications, which arrive through Qt's event loop,
 * while the delay before the callback runs on a scheduler moved by hand. Each test therefore
 * changes the disk, waits for pending work, advances the clock and then looks at the call count.
 */
#include "velto/config/config_watcher.h"

#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace velto {
namespace {

using namespace std::chrono_literals;

class ConfigWatcherTest : public ::testing::Test {
protected:
    ConfigWatcherTest() {
        // The file has to exist before the watcher is made, so that each test starts with the file
        // itself being watched.
        home.write(QStringLiteral(".config/velto/config.json"), "{}");
        watcher = std::make_unique<ConfigWatcher>(file, scheduler, [this](const QString& path) {
            ++calls;
            reported = path;
        });
    }

    // Waits until the watcher has noticed a change and then lets its debounce run out.
    void settle() {
        // qWaitFor runs the event loop, without which no notification would be delivered. The
        // pending task shows that a change was noticed, and no real time has to pass for the
        // delay.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }));
        scheduler.advance(200ms);
    }
    void writeInPlace(const QByteArray& bytes) {
        QFile file(home.file(QStringLiteral(".config/velto/config.json")));
        // ReadWrite neither truncates nor replaces the file, so the same file on disk is changed
        // and the folder's list of entries stays as it is.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(bytes);
    }

    // The order matters: the paths are built from home, and the watcher uses both file and
    // scheduler. Being declared last, it is also destroyed before them.
    test::TempHome home;
    test::ManualScheduler scheduler;
    int calls = 0;
    QString reported;
    const QString folder = home.file(QStringLiteral(".config/velto"));
    const QString file = home.file(QStringLiteral(".config/velto/config.json"));
    std::unique_ptr<ConfigWatcher> watcher;
};

TEST_F(ConfigWatcherTest, BurstCallsBackOnceTwoTenthsOfASecondAfterItsLastChange) {
    watcher->scheduleReload();
    scheduler.advance(100ms);
    // The second request restarts the delay. It comes at 100 ms, so the call is due at 300 ms; at
    // 299 ms there is still none.
    watcher->scheduleReload();
    scheduler.advance(199ms);
    EXPECT_EQ(calls, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reported, file) << "the watched file's path is handed on";
    scheduler.advance(1s);
    EXPECT_EQ(calls, 1);
}

TEST_F(ConfigWatcherTest, EditorReplacingTheFileGivesOneCallAndTheNewFileIsWatched) {
    home.write(QStringLiteral(".config/velto/config.json.tmp"), R"({"theme": "dark"})");
    // A rename puts a different file under the old name, so a watch tied to the old file would go
    // silent. Writing the temporary file is a change in the folder too, and both must end in one
    // call.
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/config.json.tmp").constData(),
                       QFile::encodeName(folder + "/config.json").constData()),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }));
    scheduler.advance(199ms);
    EXPECT_EQ(calls, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // Only a watch on the new file sees a write in place.
    writeInPlace(R"({"theme": "light"})");
    settle();
    EXPECT_EQ(calls, 2);
}

TEST_F(ConfigWatcherTest, OtherFileInTheFolderGivesOneCall) {
    home.write(QStringLiteral(".config/velto/credentials.json"), "{}");
    settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(ConfigWatcherTest, RemovalIsNoticedAndSoIsTheReturnOfTheFile) {
    // Removing the folder, or the folders above it too, moves the watch for its return further up.
    for (const char* removed : {".config/velto/config.json", ".config/velto", ".config"}) {
        SCOPED_TRACE(removed);
        // The count starts again for each round, and each round leaves the file in place for the
        // next one.
        calls = 0;
        const QString path = home.file(QString::fromLatin1(removed));
        ASSERT_TRUE(QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path));
        settle();
        EXPECT_EQ(calls, 1);
        home.write(QStringLiteral(".config/velto/config.json"), "{}");
        settle();
        EXPECT_EQ(calls, 2);
        writeInPlace(R"({"keys": {}})");
        settle();
        EXPECT_EQ(calls, 3);
    }
}

TEST_F(ConfigWatcherTest, AFolderMovedAwayAndMadeAgainIsFollowedByItsPath) {
    // The user keeps the old folder aside and starts a new one with a copy of the file.
    const QString kept = home.file(QStringLiteral(".config/velto.bak"));
    // The old folder lives on under its new name. A watch that stayed with it would report on the
    // copy set aside and miss the new folder.
    ASSERT_TRUE(QDir().rename(folder, kept));
    settle();
    EXPECT_EQ(calls, 1) << "the file is gone from its path";
    ASSERT_TRUE(QDir().mkdir(folder));
    settle();
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(QFile::copy(kept + "/config.json", file));
    settle();
    EXPECT_EQ(calls, 3);

    // Edits of the file at the path are seen, in place or by an editor's rename.
    writeInPlace(R"({"keys": {}})");
    settle();
    EXPECT_EQ(calls, 4);
    home.write(QStringLiteral(".config/velto/config.json.tmp"), R"({"theme": "hudDark"})");
    ASSERT_EQ(::rename(QFile::encodeName(folder + "/config.json.tmp").constData(),
                       QFile::encodeName(file).constData()),
              0);
    settle();
    EXPECT_EQ(calls, 5);
}

TEST_F(ConfigWatcherTest, AnotherFolderMovedInPlaceOfTheFolderIsWatched) {
    home.write(QStringLiteral(".config/velto.new/config.json"), "{}");
    ASSERT_TRUE(QDir().rename(folder, home.file(QStringLiteral(".config/velto.old"))));
    // Both renames happen before the event loop runs, so the path exists again when the watcher
    // first looks. It must still notice that the folder is another one, which the later write in
    // place proves.
    ASSERT_TRUE(QDir().rename(home.file(QStringLiteral(".config/velto.new")), folder));
    settle();
    EXPECT_EQ(calls, 1);
    writeInPlace(R"({"keys": {}})");
    settle();
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace velto
