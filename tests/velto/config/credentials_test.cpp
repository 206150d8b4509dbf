/*
 * Checks the store that keeps secrets per account in a private JSON file and moves items over from
 * an older system keychain. The fixture pairs a temporary home with a fake keychain, so each test
 * can prepare either place and then compare the exact bytes, the file mode and the leftover items.
 * Later tests cover damaged files, failing writes and writers competing from threads and forked
 * processes. Those depend on one rule: reading, changing and replacing the file happen under a
 * single lock.
 */
#include "velto/config/credentials.h"

#include "base/atomic_file.h"
#include "base/file_lock.h"
#include "support/expected_messages.h"
#include "support/fake_system_keychain.h"
#include "support/temp_home.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

const QString elevenlabs = QStringLiteral("elevenlabs");
const QString openrouter = QStringLiteral("openrouter");
const QString credentials = QStringLiteral(".config/velto/credentials.json");

class KeychainTest : public ::testing::Test {
protected:
    mode_t fileMode() const {
        struct stat info {};
        // A missing file gives 0, which can't be mistaken for the expected 0600. The mask keeps
        // the permission bits along with the set-id and sticky bits, so any extra bit fails the
        // comparison.
        if (::stat(QFile::encodeName(home.file(credentials)).constData(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }
    void putLegacy(const QString& account, const QString& secret) {
        legacy.items.insert({QString(Keychain::service), account}, secret);
    }
    bool hasLegacy(const QString& account) const {
        return legacy.items.contains({QString(Keychain::service), account});
    }

    // home has to come first, because Keychain::defaultPath() must already lead into the temporary
    // home when keychain is built. Items put into legacy later are still seen by keychain.
    test::TempHome home;
    test::FakeSystemKeychain legacy;
    Keychain keychain{Keychain::defaultPath(), legacy};
};

TEST_F(KeychainTest, NothingStoredGivesNothingAndCreatesNoFile) {
    EXPECT_EQ(keychain.get(openrouter), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(home.file(credentials)));
}

TEST_F(KeychainTest, LegacyItemMovesIntoThePrivateFileOnFirstRead) {
    putLegacy(openrouter, QStringLiteral("sk-or-legacy"));
    // The first read copies the secret into the file and then removes the old item. The second
    // read below can therefore only be answered from the file.
    EXPECT_EQ(keychain.get(openrouter), QStringLiteral("sk-or-legacy"));
    EXPECT_EQ(home.read(credentials), "{\n  \"openrouter\": \"sk-or-legacy\"\n}\n");
    EXPECT_EQ(fileMode(), 0600u);
    EXPECT_FALSE(hasLegacy(openrouter));
    EXPECT_EQ(keychain.get(openrouter), QStringLiteral("sk-or-legacy"));
}

TEST_F(KeychainTest, EmptyStoredTextCountsAsAbsent) {
    // Saving an empty text succeeds and is written out, but reading treats it as nothing stored.
    // It must not hide an older item either: the legacy value put in next is returned.
    ASSERT_TRUE(keychain.set(QString(), openrouter));
    EXPECT_EQ(home.read(credentials), "{\n  \"openrouter\": \"\"\n}\n");
    EXPECT_EQ(keychain.get(openrouter), std::nullopt);
    putLegacy(openrouter, QStringLiteral("from-legacy"));
    EXPECT_EQ(keychain.get(openrouter), QStringLiteral("from-legacy"));
}

TEST_F(KeychainTest, SetSortsAccountsClearsTheLegacyItemAndDeleteAlwaysWrites) {
    putLegacy(elevenlabs, QStringLiteral("old"));
    // The accounts are saved in reverse alphabetical order to show that the file sorts them.
    // Saving a new key also drops the old item for that account, which could otherwise come back
    // after the new key is removed.
    ASSERT_TRUE(keychain.set(QStringLiteral("or-key"), openrouter));
    ASSERT_TRUE(keychain.set(QStringLiteral("el-key"), elevenlabs));
    EXPECT_EQ(home.read(credentials), "{\n  \"elevenlabs\": \"el-key\",\n  \"openrouter\": \"or-key\"\n}\n");
    EXPECT_FALSE(hasLegacy(elevenlabs));

    keychain.remove(elevenlabs);
    // Removing an account that was never stored must leave the others alone.
    keychain.remove(QStringLiteral("never-stored"));
    EXPECT_EQ(home.read(credentials), "{\n  \"openrouter\": \"or-key\"\n}\n");
    keychain.remove(openrouter);
    EXPECT_EQ(home.read(credentials), "{}\n");
}

TEST_F(KeychainTest, DeleteWithoutAFileCreatesAnEmptyObject) {
    putLegacy(openrouter, QStringLiteral("old"));
    // The old item has to go even though there is no file yet, or the next read would bring the
    // removed secret back.
    keychain.remove(openrouter);
    EXPECT_EQ(home.read(credentials), "{}\n");
    EXPECT_EQ(fileMode(), 0600u);
    EXPECT_FALSE(hasLegacy(openrouter));
}

TEST_F(KeychainTest, FileIsPrivateAfterEveryWrite) {
    home.write(credentials, R"({"openrouter": "a"})");
    // The file starts out readable by others, so the first write has to tighten the mode and not
    // carry it over. The three writes then run in turn on the same file, with the legacy item
    // still waiting for the second.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file(credentials)).constData(), 0644), 0);
    putLegacy(elevenlabs, QStringLiteral("legacy"));
    const std::vector<std::pair<const char*, std::function<void()>>> writes{
        {"set", [&] { keychain.set(QStringLiteral("b"), openrouter); }},
        {"migration", [&] { keychain.get(elevenlabs); }},
        {"delete", [&] { keychain.remove(openrouter); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        write();
        EXPECT_EQ(fileMode(), 0600u);
    }
}

TEST_F(KeychainTest, UnreadableFileCountsAsEmptyAndIsKeptBeforeItIsReplaced) {
    struct Case {
        const char* name;
        QByteArray content;
    };
    const Case cases[] = {
        {"value that is not text", R"({"elevenlabs": "kept-secret", "openrouter": 42})"},
        {"not JSON", R"({"elevenlabs": "kept-secret",)"},
        {"not an object", R"(["kept-secret"])"},
    };
    const test::ExpectMessages expected({QStringLiteral("credentials file could not be read")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(credentials, c.content);
        // Clears the copy kept in the round before, so that the check at the end can't pass on an
        // old one.
        QFile::remove(home.file(credentials) + ".broken");
        EXPECT_EQ(keychain.get(elevenlabs), std::nullopt);
        // Reading leaves the damaged file byte for byte as it was. Only the save below replaces
        // it, after putting the old content aside under ".broken"; that copy is then the one place
        // where "kept-secret" survives.
        EXPECT_EQ(home.read(credentials), c.content);

        ASSERT_TRUE(keychain.set(QStringLiteral("new"), openrouter));
        EXPECT_EQ(home.read(credentials), "{\n  \"openrouter\": \"new\"\n}\n");
        EXPECT_EQ(home.read(credentials + ".broken"), c.content);
    }
}

TEST_F(KeychainTest, FailedWriteReportsFalseAndKeepsTheLegacyItem) {
    // A file where the folder should be makes every write fail, whoever runs the test.
    home.write(QStringLiteral("blocked"), "");
    Keychain blocked(home.file(QStringLiteral("blocked/credentials.json")), legacy);
    putLegacy(openrouter, QStringLiteral("legacy"));
    const test::ExpectMessages expected({QStringLiteral("Cannot save the credentials")});
    EXPECT_FALSE(blocked.set(QStringLiteral("new"), openrouter));
    EXPECT_TRUE(hasLegacy(openrouter));
    // A read tries to move the old item into the file, and here that fails. The caller still gets
    // the secret, and the item stays, since it is the only copy.
    EXPECT_EQ(blocked.get(openrouter), QStringLiteral("legacy"));
    EXPECT_TRUE(hasLegacy(openrouter));
}

TEST_F(KeychainTest, ConcurrentWritersLoseNothing) {
    constexpr int threads = 8;
    constexpr int accountsPerThread = 10;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        writers.emplace_back([&, t] {
            // Each thread has an object of its own: the lock is the process's, not the object's.
            Keychain own(Keychain::defaultPath(), legacy);
            for (int a = 0; a < accountsPerThread; ++a)
                own.set(QStringLiteral("secret-%1-%2").arg(t).arg(a),
                        QStringLiteral("account-%1-%2").arg(t).arg(a));
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // Had two writers read the same state, the later one would have written the file without the
    // other's account. All 80 accounts being there shows that each save built on the one before.
    for (int t = 0; t < threads; ++t) {
        for (int a = 0; a < accountsPerThread; ++a)
            EXPECT_EQ(keychain.get(QStringLiteral("account-%1-%2").arg(t).arg(a)),
                      QStringLiteral("secret-%1-%2").arg(t).arg(a));
    }
}

TEST_F(KeychainTest, ConcurrentProcessesLoseNothing) {
    // Each process reads, changes and writes the file; without a lock shared between processes, a write
    // made between another's read and write is lost.
    constexpr int processes = 6;
    constexpr int accountsPerProcess = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must end with _exit on its own branch. It would otherwise go on with the loop
        // and the rest of the test run, and clean up objects it shares in name with the parent,
        // such as the temporary home.
        if (child == 0) {
            Keychain own(Keychain::defaultPath(), legacy);
            bool stored = true;
            // The call to set stands to the left of &&, so it still runs after an earlier failure.
            // One failed save is enough to turn the exit status into 1.
            for (int a = 0; a < accountsPerProcess; ++a)
                stored = own.set(QStringLiteral("secret-%1-%2").arg(p).arg(a),
                                 QStringLiteral("account-%1-%2").arg(p).arg(a)) &&
                         stored;
            ::_exit(stored ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 6 processes with 25 accounts each make 150 entries, and a single overwritten save would show
    // up here as a missing one.
    for (int p = 0; p < processes; ++p) {
        for (int a = 0; a < accountsPerProcess; ++a)
            EXPECT_EQ(keychain.get(QStringLiteral("account-%1-%2").arg(p).arg(a)),
                      QStringLiteral("secret-%1-%2").arg(p).arg(a));
    }
}

// Other processes that take the lock in turn, each for a moment, keep it between them longer than any one
// save holds it: a save waits for its turn however long the turns take in all, and stores its key.
TEST_F(KeychainTest, ASaveWaitsWhileOthersSaveInTurn) {
    QDir().mkpath(home.file(".config/velto"));
    const QString path = Keychain::defaultPath();
    // The pipe lets the parent wait until the child has the lock. Without it the parent could save
    // first and never have to wait.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Takes the lock again at once after each save, for 6 s in all: longer than one save may hold it.
        // Each save writes back what it read.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        bool told = false;
        while (std::chrono::steady_clock::now() < end) {
            // The lock belongs to one pass of the loop: it is released at the end of the body and
            // taken again at once, which leaves others only a short gap.
            auto lock = FileLock::acquire(path);
            if (!std::holds_alternative<FileLock>(lock))
                ::_exit(1);
            // exchange returns the old flag, so the byte is sent once, after the first lock has
            // been taken.
            if (!std::exchange(told, true))
                (void)!::write(ready[1], "x", 1);
            QFile file(path);
            const QByteArray stored = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            // Holding the lock between reading and writing back makes each turn last at least 200
            // ms, so up to 30 turns fit into the 6 s. A save that ignored the lock during this
            // pause would be overwritten with the older content.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // A true result means that the write failed, hence the separate exit status 2.
            if (writeFileAtomically(path, stored, {.mode = 0600}))
                ::_exit(2);
        }
        ::_exit(0);
    }
    char byte = 0;
    // read blocks until the child's byte arrives, so the save below starts while another process
    // has begun taking its turns.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other process holds the lock";
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_TRUE(keychain.set(QStringLiteral("sk-or-mine"), openrouter));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The key must also outlast the child's later turns, each of which writes back the content it
    // has just read.
    EXPECT_EQ(keychain.get(openrouter), QStringLiteral("sk-or-mine"));
}

TEST_F(KeychainTest, AFileThatIsNoRegularFileIsNeitherWaitedForNorRead) {
    QDir().mkpath(home.file(".config/velto"));
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    // Opening a FIFO for reading normally blocks until there is a writer, and reading /dev/zero
    // never reaches an end. Either one would hang a reader that did not check the kind of file
    // first.
    const Case cases[] = {
        {"FIFO without a writer",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(credentials)).constData(), 0600), 0); }},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", home.file(credentials))); }},
    };
    const test::ExpectMessages expected({QStringLiteral("credentials file could not be read")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the link takes away only the link, not the device it points to. In the first
        // round there is nothing to remove, and the result is ignored.
        QFile::remove(home.file(credentials));
        QFile::remove(home.file(credentials) + ".broken");
        c.make();
        EXPECT_EQ(keychain.get(openrouter), std::nullopt);
        // The save has to put a regular file at the path itself. Writing through the link would
        // send the key to the device, and the read that follows would not find it.
        ASSERT_TRUE(keychain.set(QStringLiteral("new"), openrouter));
        EXPECT_EQ(keychain.get(openrouter), QStringLiteral("new"));
        // isFile follows links, so a link to the device is not a regular file, and neither is a
        // FIFO. Reading the odd file in order to copy its content would have produced one.
        EXPECT_FALSE(QFileInfo(home.file(credentials) + ".broken").isFile()) << "kept as it was";
    }
}

TEST_F(KeychainTest, ASaveCleansUpAfterASaveThatWasKilled) {
    // What a save killed between creating its temporary file and renaming it leaves behind.
    home.write(".config/velto/.credentials.json.saving-Ab12Cd", "{\"openrouter\": \"half\"");
    // This name starts like the temporary file's but lacks the ".saving-" part. The clean-up must
    // go by the full pattern and leave such a neighbour untouched.
    home.write(".config/velto/.credentials.json.backup", "not ours");
    ASSERT_TRUE(keychain.set(QStringLiteral("new"), openrouter));
    EXPECT_FALSE(QFileInfo::exists(home.file(".config/velto/.credentials.json.saving-Ab12Cd")));
    EXPECT_EQ(home.read(".config/velto/.credentials.json.backup"), "not ours");
}

} // namespace
} // namespace velto
