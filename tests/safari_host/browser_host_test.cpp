// The built browser host driven over its pipes as a browser drives it, with the pushes that reach its socket.
#include "platform/linux/ipc/browser_host_socket.h"
#include "safari_host/native_messaging.h"

#include "support/browser_host_process.h"
#include "support/temp_home.h"
#include "support/user_database_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

// Drives the built browser host as a child process: framed requests go to its input, replies come
// back on its output, and the configuration is written under a temporary home where the host looks
// for it. Pushes come in by another way: BrowserHostSocket::sendToAll sends a datagram to the
// sockets in one folder, and a host passes it on as a message between its replies. Several tests
// also measure the process from outside, by peak memory or bytes read, since a right answer alone
// would not show what it cost.
constexpr int waitMs = 10000;

using NativeMessaging::frame;

const QString hostProgram = QStringLiteral(VELTO_BROWSER_HOST_EXECUTABLE);
using Host = test::BrowserHostProcess;

class BrowserHostTest : public ::testing::Test {
protected:
    // The folder where the hosts bind their sockets.
    QString socketFolder() const { return home.file(QStringLiteral("run/velto/browser-hosts")); }
    // The helper takes the run folder, not socketFolder(), and builds the path of this one host's
    // socket from there.
    QString socketOf(const Host& host) const { return host.socketPath(home.file(QStringLiteral("run"))); }

    test::TempHome home;
    // Built from home's path, so home must stay declared above it; destruction runs in reverse, so
    // the folder outlives what refers to it.
    test::UserDatabaseHome userDatabase{home.path()};
};

TEST_F(BrowserHostTest, AnswersEachMessageInTurnFromTheUserDatabaseHome) {
    // Only two keys are stored, and the reply holds just these: the blanks go, but no defaults are
    // filled in for missing keys.
    home.write(QStringLiteral(".config/velto/config.json"),
               R"({"safariPiP": {"enabled": true, "sites": ["video.example"]}})");
    Host host{hostProgram};
    // Both frames go out before a reply is read, so the host has to split the stream itself and
    // keep the order.
    host.send(frame(R"({"command":"getConfig"})") + frame(R"({"command":"ping"})"));
    EXPECT_EQ(host.readMessage(), R"({"enabled":true,"sites":["video.example"]})");
    EXPECT_EQ(host.readMessage(), R"({"status":"ok"})");
    host.send(frame(R"({"command":"getConfig"})"));
    EXPECT_EQ(host.readMessage(), R"({"enabled":true,"sites":["video.example"]})") << "a port sends many";
    EXPECT_TRUE(host.endsCleanly());
    EXPECT_TRUE(host.process.readAllStandardError().isEmpty());
}

TEST_F(BrowserHostTest, AMessageTooLongIsReadPastAndAnsweredStatusOk) {
    Host host{hostProgram};
    // One byte over the limit is the shortest message to be skipped. The request right behind it
    // shows that exactly the announced bytes were passed over: one too many or too few would put
    // the next length in the wrong place.
    host.send(frame(std::string(NativeMessaging::maxKeptMessage + 1, ' ')) +
              frame(R"({"command":"getConfig"})"));
    EXPECT_EQ(host.readMessage(), R"({"status":"ok"})");
    // No configuration was written in this test, so the reply is the full set of defaults.
    EXPECT_EQ(host.readMessage(),
              R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
              R"("listMode":"blacklist","sites":[]})");
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(BrowserHostTest, AConfigurationThatIsNoSmallRegularFileAnswersTheDefaults) {
    const QString path = home.file(QStringLiteral(".config/velto/config.json"));
    // The cases create the last path element themselves, so only the folder above it may exist
    // beforehand.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    struct Case {
        const char* name;
        std::function<bool()> make;
        std::function<bool()> remove;
    };
    const auto removeFile = [&] { return QFile::remove(path); };
    // Each entry gives a path that exists but must not be read as usual: opening a FIFO for
    // reading normally blocks until a writer comes, and /dev/zero never ends.
    const Case cases[] = {
        {"a folder", [&] { return QDir().mkdir(path); }, [&] { return QDir().rmdir(path); }},
        {"a FIFO without a writer", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         removeFile},
        {"a link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); }, removeFile},
        {"a file of 4 MiB and one byte",
         [&] {
             // Resizing sets the length, 4194305 bytes, without any content having to be written.
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.resize(4 * 1024 * 1024 + 1);
         },
         removeFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        Host host{hostProgram};
        // The ping behind the request shows that the host still serves its input after it has met
        // the odd file.
        host.send(frame(R"({"command":"getConfig"})") + frame(R"({"command":"ping"})"));
        EXPECT_EQ(host.readMessage(),
                  R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                  R"("listMode":"blacklist","sites":[]})");
        EXPECT_EQ(host.readMessage(), R"({"status":"ok"})");
        // 32 MiB in kB; reading /dev/zero into memory until it ends would run far past this.
        EXPECT_LT(host.peakMemoryKb(), 32 * 1024);
        EXPECT_TRUE(host.endsCleanly());
        EXPECT_TRUE(host.process.readAllStandardError().isEmpty());
        // The path must be free again, or the next case's make fails on the existing name; hence
        // ASSERT and not EXPECT.
        ASSERT_TRUE(c.remove());
    }
}

TEST_F(BrowserHostTest, AConfigurationAMillionDeepIsAnswered) {
    // Opening brackets followed by as many closing ones: a depth of 3 gives [[[]]].
    const auto nested = [](std::size_t depth) {
        return QByteArray(static_cast<qsizetype>(depth), '[') + QByteArray(static_cast<qsizetype>(depth), ']');
    };
    struct Case {
        const char* name;
        QByteArray file;
        std::string reply;
    };
    // Depth counts only inside the section. A million levels under another key are passed over and
    // the section is still found; a million inside the section give the defaults, although it says
    // enabled; a hundred inside come back unchanged. Where between a hundred and a million the
    // limit lies is left open here.
    const Case cases[] = {
        {"another key nested a million deep before the section",
         R"({"other":)" + nested(1'000'000) + R"(,"safariPiP":{"enabled":true,"sites":[]}})",
         R"({"enabled":true,"sites":[]})"},
        {"a section nested a million deep",
         R"({"safariPiP":{"extra":)" + nested(1'000'000) + R"(,"enabled":true}})",
         R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
         R"("listMode":"blacklist","sites":[]})"},
        {"a section nested a hundred deep",
         R"({"safariPiP":{"extra":)" + nested(100) + R"(,"enabled":true}})",
         R"({"extra":)" + nested(100).toStdString() + R"(,"enabled":true})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home.write(QStringLiteral(".config/velto/config.json"), c.file);
        Host host{hostProgram};
        host.send(frame(R"({"command":"getConfig"})"));
        EXPECT_EQ(host.readMessage(), c.reply);
        EXPECT_TRUE(host.endsCleanly());
    }
}

// The bytes a process has read from files and pipes so far; -1 when unknown.
long long bytesReadBy(const QProcess& process) {
    // The rchar line counts the bytes that read calls returned, even when they came from the page
    // cache, so a second reading of a cached file shows up too.
    QFile io(QStringLiteral("/proc/%1/io").arg(process.processId()));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

TEST_F(BrowserHostTest, TheConfigurationIsReadOnceUntilItChanges) {
    // A megabyte of other sections, saved an hour ago.
    QByteArray rules;
    // Each entry ends in a comma; the "x":"y" that save() puts behind them closes the list as
    // valid JSON.
    for (int index = 0; rules.size() < 1024 * 1024; ++index)
        rules += "\"org.example.app" + QByteArray::number(index) + "\":\"xkb:us\",";
    // Writes a second file and renames it over the first, so the host finds either the old or the
    // new file whole. The assertions leave only this lambda, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    const auto save = [&](const QByteArray& section) {
        const QString next = home.file(QStringLiteral(".config/velto/next.json"));
        home.write(QStringLiteral(".config/velto/next.json"),
                   R"({"rules":{)" + rules + R"("x":"y"},"safariPiP":)" + section + '}');
        // UTIME_OMIT leaves the access time alone. Only the modification time goes back an hour;
        // the change time cannot be set and stays at the present, so the test has to wait for it
        // below.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(next).constData(), times, 0), 0);
        ASSERT_EQ(
            ::rename(QFile::encodeName(next).constData(),
                     QFile::encodeName(home.file(QStringLiteral(".config/velto/config.json"))).constData()),
            0);
    };
    ASSERT_NO_FATAL_FAILURE(save(R"({"enabled":true})"));
    // An answer is kept once the file's last change lies a second back; until then a rewrite within the file
    // system's time step could leave all its times as they were.
    const auto changedLongEnoughAgo = [&] {
        struct stat status {};
        const QByteArray path = QFile::encodeName(home.file(QStringLiteral(".config/velto/config.json")));
        // Whole seconds are compared, so two are needed to be sure of one: a change at 100.9
        // passes at 102.0, which is 1.1 seconds later, while a margin of one would pass at 101.0,
        // after only 0.1.
        return ::stat(path.constData(), &status) == 0 && status.st_ctim.tv_sec + 2 <= ::time(nullptr);
    };
    ASSERT_TRUE(QTest::qWaitFor(changedLongEnoughAgo, 10000));
    Host host{hostProgram};
    const std::string getConfig = frame(R"({"command":"getConfig"})");
    host.send(getConfig);
    EXPECT_EQ(host.readMessage(), R"({"enabled":true})");
    const long long afterFirst = bytesReadBy(host.process);
    // The first answer must have cost at least the size of the rules, or the comparison below
    // would prove nothing; an unknown count of -1 fails here as well.
    ASSERT_GT(afterFirst, rules.size());
    for (int request = 0; request < 10; ++request) {
        host.send(getConfig);
        EXPECT_EQ(host.readMessage(), R"({"enabled":true})");
    }
    // Ten request frames are 270 bytes of input (4 of length and 23 of content each), whereas a
    // single new reading of the file would add over a megabyte.
    EXPECT_LT(bytesReadBy(host.process) - afterFirst, rules.size()) << "ten answers read the file again";

    // The agent saves by replacing the file.
    ASSERT_NO_FATAL_FAILURE(save(R"({"enabled":false})"));
    // No waiting this time: a replaced file has to show in the very next answer, however fresh it
    // is.
    host.send(getConfig);
    EXPECT_EQ(host.readMessage(), R"({"enabled":false})");
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(BrowserHostTest, AMessageIsReadOnlyAsDeepAsItsCommand) {
    home.write(QStringLiteral(".config/velto/config.json"), R"({"safariPiP": {"enabled": true}})");
    Host host{hostProgram};
    // A whole frame of nested brackets, and a request with as many beside its command.
    const std::string nested(NativeMessaging::maxKeptMessage / 2, '[');
    // 64 fewer on each side saves 128 bytes, and the text around the brackets takes 32, so the
    // second message also stays within the limit and is read, not skipped.
    const std::string closed(NativeMessaging::maxKeptMessage / 2 - 64, ']');
    host.send(frame(nested + std::string(nested.size(), ']')) +
              frame(R"({"command":"getConfig","other":)" + nested.substr(0, closed.size()) + closed + "}"));
    // The first message is a list and has no command. The second is still recognised, whatever is
    // nested beside its command.
    EXPECT_EQ(host.readMessage(), R"({"status":"ok"})");
    EXPECT_EQ(host.readMessage(), R"({"enabled":true})");
    const long peak = host.peakMemoryKb();
    EXPECT_LT(peak, 32 * 1024) << "a value for each level takes tens of megabytes; kB " << peak;
    EXPECT_TRUE(host.endsCleanly());
}

TEST_F(BrowserHostTest, InputEndingInsideAFrameEndsTheHostWithoutAnAnswer) {
    Host host{hostProgram};
    // Keeps the four length bytes and six of the 23 bytes of content, so the host is left waiting
    // for the rest when its input ends.
    host.send(frame(R"({"command":"getConfig"})").substr(0, 10));
    EXPECT_TRUE(host.endsCleanly());
    EXPECT_TRUE(host.process.readAllStandardOutput().isEmpty());
}

TEST_F(BrowserHostTest, AFourGigabyteLengthKeepsMemoryFlat) {
    Host host{hostProgram};
    // Four bytes of ones give 4294967295 in either byte order. The explicit size builds the string
    // from exactly these bytes.
    host.send(std::string("\xff\xff\xff\xff", 4));
    const std::string block(4 * 1024 * 1024, 'x');
    // 32 blocks of 4 MiB make 128 MiB, far below the announced length, so the host stays inside
    // this one message throughout.
    for (int sent = 0; sent < 32; ++sent)
        host.send(block);
    const long peak = host.peakMemoryKb();
    // A missing measurement reported as zero would pass the upper bound, so a real figure is asked
    // for first.
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 16 * 1024) << "128 MiB of content went past in kB " << peak;
    EXPECT_TRUE(host.endsCleanly());
    EXPECT_TRUE(host.process.readAllStandardOutput().isEmpty());
}

TEST_F(BrowserHostTest, PushesReachTheBrowserAsMessagesOfTheirOwnAndDeadSocketsGo) {
    Host first{hostProgram};
    Host second{hostProgram};
    // A host binds its socket some time after its start; a push sent earlier would miss it and
    // spoil the counts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(socketOf(first)) && QFile::exists(socketOf(second)); }, waitMs));
    // A socket left behind by a host that ended.
    const std::string folder = socketFolder().toStdString();
    {
        Host ended{hostProgram};
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socketOf(ended)); }, waitMs));
        // Killing leaves the host no chance to remove its socket. Waiting for its end makes sure
        // nobody is bound to it when the push goes out.
        ended.process.kill();
        ended.process.waitForFinished(waitMs);
    }
    // Qt lists sockets under QDir::System, not as plain files: two live ones and the one left
    // behind.
    ASSERT_EQ(QDir(socketFolder()).entryList(QDir::System).size(), 3);

    const std::string push = R"({"name":"updateConfig","userInfo":{"config":{"enabled":true}}})";
    // The count covers the sockets that took the message, so the dead one is missing from it; the
    // same call also removes that one.
    EXPECT_EQ(BrowserHostSocket::sendToAll(folder, push), 2u);
    EXPECT_EQ(first.readMessage(), push);
    EXPECT_EQ(second.readMessage(), push);
    EXPECT_EQ(QDir(socketFolder()).entryList(QDir::System).size(), 2) << "the ended host's socket is gone";

    EXPECT_TRUE(first.endsCleanly());
    EXPECT_FALSE(QFile::exists(socketOf(first))) << "a host removes its socket as it ends";
}

TEST_F(BrowserHostTest, AnotherUsersDatagramIsDropped) {
    if (::getuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    Host host{hostProgram};
    const QString socket = socketOf(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, waitMs));
    // Open the way to the socket for everybody, as a careless set-up might, for as long as the stranger
    // sends: every folder above it that others cannot pass, the test program's private ones included.
    QStringList folders;
    // Walks from the socket folder up to, but not including, the root. Only folders without the
    // bit are noted, so that taking it away again later does not touch those that had it before.
    for (QDir folder(socketFolder()); !folder.isRoot(); folder.cdUp()) {
        if (!(QFile::permissions(folder.path()) & QFile::ExeOther))
            folders << folder.path();
    }
    for (const QString& folder : folders)
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther);
    // Sending to a Unix socket needs write permission on its file as well as passage through the
    // folders.
    QFile::setPermissions(socket, QFile::permissions(socket) | QFile::WriteOther | QFile::ReadOther);

    QProcess stranger;
    stranger.start(QStringLiteral("setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/python3"),
                    QStringLiteral("-c"),
                    QStringLiteral("import socket,sys; s=socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM); "
                                   "s.sendto(b'{\"name\":\"stranger\"}', sys.argv[1])"),
                    socket});
    ASSERT_TRUE(stranger.waitForFinished(waitMs));
    // Success here means the kernel accepted the datagram, so if it never shows up, the host
    // dropped it and not the file permissions.
    ASSERT_EQ(stranger.exitCode(), 0) << stranger.readAllStandardError().toStdString();
    for (const QString& folder : folders)
        QFile::setPermissions(folder, QFile::permissions(folder) & ~QFile::ExeOther);

    const std::string ours = R"({"name":"updateConfig"})";
    // Sent only after the stranger has finished, so the stranger's datagram is ahead in the queue;
    // had it been passed on, it would be the next message read.
    EXPECT_EQ(BrowserHostSocket::sendToAll(socketFolder().toStdString(), ours), 1u);
    EXPECT_EQ(host.readMessage(), ours) << "the stranger's datagram came first and was dropped";
}

} // namespace
} // namespace velto
