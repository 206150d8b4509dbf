// The user defaults' writes with a lock file beside them: left behind, or held by another writer.
#include "base/user_defaults.h"

#include "base/unique_fd.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velto {
namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(UserDefaults, ALockLeftBehindIsClearedAtTheNextWrite) {
    struct Case {
        const char* name;
        QByteArray lock;
    };
    // QSettings alone waits 30 s for either, at every write while the lock is younger than that.
    const Case cases[] = {
        {"an empty lock file", ""},
        {"a lock naming this running program", QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                                   QCoreApplication::applicationName().toUtf8() + "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.ini"));
        writeFile(path + ".lock", c.lock);
        QElapsedTimer writing;
        writing.start();
        {
            UserDefaults defaults(path);
            // Two copies in a row, as the clipboard monitor records them: saved at once, then as QSettings
            // plans, each time with a lock left behind.
            defaults.setValue(QStringLiteral("clipboardChangeCount"), 1);
            saveUserDefaults(defaults);
            EXPECT_TRUE(contentOf(path).contains("clipboardChangeCount=1"));
            writeFile(path + ".lock", c.lock);
            defaults.setValue(QStringLiteral("clipboardChangeCount"), 2);
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return contentOf(path).contains("clipboardChangeCount=2"); }, 5000));
        }
        EXPECT_LT(writing.elapsed(), 10'000) << "the writes waited for the lock";
        EXPECT_FALSE(QFile::exists(path + ".lock"));
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("clipboardChangeCount").toInt(), 2);
    }
}

TEST(UserDefaults, AWriteWaitsForAnotherWriterWithoutHoldingTheThread) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.ini"));
    const QByteArray lockPath = QFile::encodeName(path + ".lock");
    UniqueFd writer(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(writer.isValid());
    ASSERT_EQ(::flock(writer.get(), LOCK_EX | LOCK_NB), 0);

    UserDefaults defaults(path);
    defaults.setValue(QStringLiteral("clipboardPanelFrame"), QStringLiteral("10 20"));
    saveUserDefaults(defaults);
    // Timers keep running while the write waits for its turn, and the value reads back meanwhile.
    bool ran = false;
    QTimer::singleShot(UserDefaults::retryDelay * 3, [&] { ran = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
    EXPECT_FALSE(contentOf(path).contains("clipboardPanelFrame"));
    EXPECT_EQ(defaults.value("clipboardPanelFrame").toString(), "10 20");

    // The other writer ends, leaving its lock file as a writer that was killed would.
    writer.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return contentOf(path).contains("clipboardPanelFrame=10 20"); }, 5000));
}

std::atomic<int> stuckLockReports = 0;
QtMessageHandler handlerBeforeCounting = nullptr;

// Counts the reports of a lock that stands in the way, and passes every message on.
void countStuckLockReports(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QStringLiteral("can be neither taken nor removed")))
        ++stuckLockReports;
    else
        handlerBeforeCounting(type, context, message);
}

TEST(UserDefaults, ALockThatCanBeNeitherTakenNorRemovedIsReportedOnceAndTheValuesKeptInMemory) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("defaults.ini"));
    // QSettings waits for ever for a lock that it can neither create nor remove as stale.
    ASSERT_TRUE(QDir().mkdir(path + ".lock"));
    stuckLockReports = 0;
    handlerBeforeCounting = qInstallMessageHandler(countStuckLockReports);

    auto defaults = std::make_unique<UserDefaults>(path);
    defaults->setValue(QStringLiteral("clipboardChangeCount"), 1);
    saveUserDefaults(*defaults);
    defaults->setValue(QStringLiteral("clipboardChangeCount"), 2);
    // Past the write QSettings planned for the second change.
    bool planned = false;
    QTimer::singleShot(UserDefaults::writeDelay * 2, [&] { planned = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return planned; }, 5000));
    saveUserDefaultsBeforeExit(*defaults);
    EXPECT_EQ(defaults->value("clipboardChangeCount").toInt(), 2);
    // The owner's end returns instead of waiting for the lock.
    endUserDefaults(std::move(defaults));
    qInstallMessageHandler(handlerBeforeCounting);

    EXPECT_EQ(stuckLockReports, 1);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace velto
