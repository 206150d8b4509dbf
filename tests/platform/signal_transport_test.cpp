// The per-user runtime directory, the single-instance lock in it, and signals as datagrams on its socket,
// with the built `velto-notify` as the poster the hooks run.
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/ipc/signal_socket.h"
#include "platform/linux/lock_release_wait.h"
#include "platform/linux/socket_signal_center.h"

#include "support/expected_messages.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace velto {
namespace {

constexpr int notifyWaitMs = 10000;

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    QString directory() const { return home.file("run/velto"); }
    std::optional<std::string> usable(bool create) const { return RuntimeDirectory::usable(create); }

    test::TempHome home;
};

TEST_F(RuntimeDirectoryTest, IsCreatedPrivateUnderTheRuntimeFolderElseNamedAfterTheUserInTmp) {
    EXPECT_EQ(RuntimeDirectory::path(), directory().toStdString());
    EXPECT_EQ(usable(false), std::nullopt) << "a poster never creates it";
    EXPECT_EQ(usable(true), directory().toStdString());
    EXPECT_EQ(QFileInfo(directory()).permissions() & 0x0077, 0);
    EXPECT_EQ(usable(false), directory().toStdString());

    for (const char* value : {"", "relative/run"}) {
        test::ScopedEnv runtime("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(RuntimeDirectory::path(), "/tmp/velto-" + std::to_string(::getuid()));
    }
}

TEST_F(RuntimeDirectoryTest, IsRefusedWithTheReasonWhenNotAPrivateDirectoryOfThisUser) {
    const auto reason = [](const std::variant<std::string, RuntimeDirectory::Refusal>& checked) {
        const auto* refusal = std::get_if<RuntimeDirectory::Refusal>(&checked);
        return refusal ? refusal->reason : "accepted";
    };
    const QByteArray path = QFile::encodeName(directory());
    QDir().mkpath(home.file("elsewhere"));
    ::chmod(QFile::encodeName(home.file("elsewhere")).constData(), 0700);
    ASSERT_TRUE(QFile::link(home.file("elsewhere"), directory()));
    EXPECT_EQ(reason(RuntimeDirectory::check(true)), "is a symbolic link");
    EXPECT_EQ(usable(true), std::nullopt);
    ASSERT_TRUE(QFile::remove(directory()));

    home.write("run/velto", "");
    EXPECT_EQ(reason(RuntimeDirectory::check(true)), "is not a directory");
    ASSERT_TRUE(QFile::remove(directory()));

    ASSERT_TRUE(QDir().mkpath(directory()));
    for (const auto& [mode, expected] :
         {std::pair<mode_t, std::string>{0777, "is open to other users (mode 0777)"},
          {0750, "is open to other users (mode 0750)"},
          {0500, "is closed to its owner (mode 0500)"},
          {0700, "accepted"}}) {
        ::chmod(path.constData(), mode);
        EXPECT_EQ(reason(RuntimeDirectory::check(true)), expected);
    }
    EXPECT_TRUE(usable(true));

    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        EXPECT_EQ(reason(RuntimeDirectory::check(true)), "belongs to another user (uid 65534)");
    }
    ::rmdir(path.constData());
    ::chmod(QFile::encodeName(home.file("run")).constData(), 0500);
    if (::geteuid() != 0) {
        EXPECT_EQ(reason(RuntimeDirectory::check(true)), "cannot be created: Permission denied");
    }
    ::chmod(QFile::encodeName(home.file("run")).constData(), 0700);
}

TEST_F(RuntimeDirectoryTest, LockIsHeldByOneOpenerAtATimeAndNeverFollowsALink) {
    using Outcome = InstanceLock::Outcome;
    const std::optional<std::string> folder = usable(true);
    ASSERT_TRUE(folder);
    const QString lockFile = directory() + "/com.korvane.velto.lock";
    {
        FileInstanceLock first(*folder);
        FileInstanceLock second(*folder);
        EXPECT_EQ(first.acquire(), Outcome::acquired);
        EXPECT_EQ(second.acquire(), Outcome::heldElsewhere) << "flock locks each open file description";
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(lockFile).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(FileInstanceLock(*folder).acquire(), Outcome::acquired) << "released with its holder";

    ASSERT_TRUE(QFile::remove(lockFile));
    ASSERT_TRUE(QFile::link(home.file("target"), lockFile));
    FileInstanceLock linked(*folder);
    EXPECT_EQ(linked.acquire(), Outcome::unavailable) << "no agent runs unguarded";
    // The reason is the open's own, not what logging the failure left in errno.
    EXPECT_EQ(linked.failure(),
              "the lock file " + lockFile + " cannot be opened: Too many levels of symbolic links");
    EXPECT_FALSE(QFileInfo::exists(home.file("target"))) << "the link was not followed";
}

// Another process's lock is taken once it lets go of it, which no file event tells; a wait that has gone by
// then lets the lock go again.
TEST_F(RuntimeDirectoryTest, ALockHeldElsewhereIsTakenOnceLetGo) {
    using Outcome = InstanceLock::Outcome;
    const std::optional<std::string> folder = usable(true);
    ASSERT_TRUE(folder);
    auto holder = std::make_unique<FileInstanceLock>(*folder);
    ASSERT_EQ(holder->acquire(), Outcome::acquired);
    auto lock = std::make_unique<FileInstanceLock>(*folder);
    ASSERT_EQ(lock->retake(), Outcome::heldElsewhere);
    std::optional<Outcome> retaken;
    LockReleaseWait wait([&](UniqueFd locked) { retaken = lock->retake(std::move(locked)); });
    wait.waitFor(lock->openForWaiting());
    holder.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return retaken.has_value(); }, notifyWaitMs));
    EXPECT_EQ(*retaken, Outcome::acquired);
    EXPECT_TRUE(lock->isInPlace());
    EXPECT_EQ(FileInstanceLock(*folder).acquire(), Outcome::heldElsewhere);

    FileInstanceLock later(*folder);
    ASSERT_EQ(later.acquire(), Outcome::heldElsewhere);
    {
        LockReleaseWait gone([](UniqueFd) { ADD_FAILURE() << "an answer reached a wait that has gone"; });
        gone.waitFor(later.openForWaiting());
    }
    lock.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return later.acquire() == Outcome::acquired; }, notifyWaitMs));
}

TEST(SignalSocket, WireFormIsANameAndAnOptionalDecimalState) {
    using SignalSocket::Message;
    EXPECT_EQ(SignalSocket::encode({"com.korvane.velto.tmux", 0}), "com.korvane.velto.tmux");
    EXPECT_EQ(SignalSocket::encode({"com.korvane.velto.ghostty", 4242}), "com.korvane.velto.ghostty\n4242");
    struct Case {
        const char* bytes;
        std::optional<Message> decoded;
    };
    const Case cases[] = {
        {"com.korvane.velto.command", Message{"com.korvane.velto.command", 0}},
        {"a-b_c.9\n18446744073709551615", Message{"a-b_c.9", 18446744073709551615u}},
        {"a\n007", Message{"a", 7}},
        {"a\n18446744073709551616", std::nullopt},
        {"a\n", std::nullopt},
        {"a\n-1", std::nullopt},
        {"a\n5\n", std::nullopt},
        {"a b", std::nullopt},
        {"", std::nullopt},
        {"\n5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(SignalSocket::decode(c.bytes), c.decoded);
    }
    EXPECT_TRUE(SignalSocket::isValidName(std::string(128, 'x')));
    EXPECT_FALSE(SignalSocket::isValidName(std::string(129, 'x')));
}

// An agent's receiving end in a private runtime directory, and the signals it received.
class SignalTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = RuntimeDirectory::usable(true);
        ASSERT_TRUE(directory);
    }

    // A new receiving end that observes the Ghostty and tmux signals.
    bool listen() {
        subscriptions.clear();
        agent = std::make_unique<SocketSignalCenter>(directory, clock);
        for (const char* name : {"com.korvane.velto.ghostty", "com.korvane.velto.tmux"})
            subscriptions.push_back(agent->observe(name, [this, name](quint64 state) {
                received << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(state);
            }));
        return agent->listen();
    }
    QString socketPath() const { return QString::fromStdString(*directory) + "/signals"; }

    // Sends raw bytes as another process would, with explicit credentials when given.
    bool sendRaw(const QByteArray& bytes, std::optional<ucred> credentials = std::nullopt) const {
        sockaddr_un address{};
        SignalSocket::addressIn(*directory, address);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        iovec data{const_cast<char*>(bytes.constData()), static_cast<size_t>(bytes.size())};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
        msghdr header{};
        header.msg_name = &address;
        header.msg_namelen = sizeof address;
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        if (credentials) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* message = CMSG_FIRSTHDR(&header);
            message->cmsg_level = SOL_SOCKET;
            message->cmsg_type = SCM_CREDENTIALS;
            message->cmsg_len = CMSG_LEN(sizeof(ucred));
            std::memcpy(CMSG_DATA(message), &*credentials, sizeof(ucred));
        }
        const bool sent = ::sendmsg(fd, &header, 0) == bytes.size();
        ::close(fd);
        return sent;
    }

    int runNotify(const QStringList& arguments, QByteArray* output = nullptr) const {
        QProcess notify;
        notify.start(QStringLiteral(VELTO_NOTIFY_EXECUTABLE), arguments);
        EXPECT_TRUE(notify.waitForFinished(notifyWaitMs));
        if (output)
            *output = notify.readAllStandardOutput() + notify.readAllStandardError();
        return notify.exitStatus() == QProcess::NormalExit ? notify.exitCode() : -1;
    }

    test::TempHome home;
    test::ManualClock clock;
    std::optional<std::string> directory;
    std::unique_ptr<SocketSignalCenter> agent;
    std::vector<Subscription> subscriptions;
    QStringList received;
};

TEST_F(SignalTransportTest, EachSignalArrivesWithItsOwnState) {
    ASSERT_TRUE(listen());
    SocketSignalCenter poster(directory, clock);
    poster.post("com.korvane.velto.ghostty", 101);
    poster.post("com.korvane.velto.ghostty", 202);
    poster.post("com.korvane.velto.command");
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}), 0);
    EXPECT_EQ(runNotify({"com.korvane.velto.ghostty", "4242"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 4; }, notifyWaitMs));
    EXPECT_EQ(received, (QStringList{"com.korvane.velto.ghostty 101", "com.korvane.velto.ghostty 202",
                                     "com.korvane.velto.tmux 0", "com.korvane.velto.ghostty 4242"}));
}

TEST_F(SignalTransportTest, MalformedDatagramsAndSignalsOfAnotherUserAreDropped) {
    ASSERT_TRUE(listen());
    ASSERT_TRUE(sendRaw("com.korvane.velto.tmux\n1\n2"));
    ASSERT_TRUE(sendRaw(QByteArray(600, 'x')));
    if (::geteuid() == 0) {
        // Only a privileged sender may claim other credentials; the kernel vouches for everybody else's.
        ASSERT_TRUE(sendRaw("com.korvane.velto.tmux\n666", ucred{::getpid(), 65534, 65534}));
    }
    ASSERT_TRUE(sendRaw("com.korvane.velto.tmux\n7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, notifyWaitMs));
    EXPECT_EQ(received, QStringList{"com.korvane.velto.tmux 7"});
}

QStringList signalReports;
QtMessageHandler handlerBeforeSignalReports = nullptr;

void collectSignalReports(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qstrcmp(context.category, "velto.platform.signals") == 0)
        signalReports << message;
    handlerBeforeSignalReports(type, context, message);
}

TEST_F(SignalTransportTest, AFloodOfMalformedDatagramsIsReportedOnceThenAsACountAtMostOnceAMinute) {
    ASSERT_TRUE(listen());
    signalReports.clear();
    handlerBeforeSignalReports = qInstallMessageHandler(collectSignalReports);
    // Malformed datagrams, then a valid one, which arrives after them: the socket keeps their order. A thread
    // sends them, as the socket takes only a few at a time until the agent reads.
    const auto flood = [&](int malformed) {
        received.clear();
        std::thread sender([&] {
            for (int datagram = 0; datagram < malformed; ++datagram)
                sendRaw("com.korvane.velto.tmux\n1\n2");
            sendRaw("com.korvane.velto.tmux\n7");
        });
        const bool arrived = QTest::qWaitFor([&] { return !received.isEmpty(); }, notifyWaitMs);
        sender.join();
        return arrived;
    };

    EXPECT_TRUE(flood(200));
    EXPECT_EQ(signalReports, QStringList{"Dropped a malformed signal"});
    clock.advance(ThrottledReport::interval - std::chrono::seconds(1));
    EXPECT_TRUE(flood(1));
    EXPECT_EQ(signalReports.size(), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(flood(1));
    qInstallMessageHandler(handlerBeforeSignalReports);
    EXPECT_EQ(signalReports, (QStringList{"Dropped a malformed signal",
                                          "Dropped 201 malformed signals since the last report"}));
}

TEST_F(SignalTransportTest, SocketLeftBehindIsReplacedButNoDirectory) {
    {
        SocketSignalCenter ended(directory, clock);
        ASSERT_TRUE(ended.listen());
        // An agent killed outright leaves its socket behind.
        ASSERT_EQ(::link(QFile::encodeName(socketPath()).constData(),
                         QFile::encodeName(socketPath() + ".kept").constData()),
                  0);
    }
    ASSERT_EQ(::rename(QFile::encodeName(socketPath() + ".kept").constData(),
                       QFile::encodeName(socketPath()).constData()),
              0);
    ASSERT_TRUE(listen());
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, notifyWaitMs));
    agent.reset();
    EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the agent removes its socket when it ends";

    // A folder in the socket's place is left with what it holds; the agent and the poster say so.
    home.write("run/velto/signals/kept", "not a socket");
    const test::ExpectMessages refused({"Cannot receive hook signals at " + socketPath() +
                                        ": a folder is in the socket's place; they are received once it is "
                                        "removed"});
    EXPECT_FALSE(listen());
    EXPECT_EQ(home.read("run/velto/signals/kept"), "not a socket");
    QByteArray output;
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}, &output), 0);
    EXPECT_EQ(output, "velto-notify: nobody can listen at " + QFile::encodeName(socketPath()) +
                          ": a folder is in the socket's place\n");
}

// The poster ends at once with status 0 whatever happens, for the hooks; a signal nobody can receive is
// said on standard error, for a user who runs it by hand.
TEST_F(SignalTransportTest, PosterWithoutAnAgentEndsAtOnceWithStatusZeroAndSaysNobodyListens) {
    const QByteArray nobody = "velto-notify: nobody listens at " + QFile::encodeName(socketPath()) +
                              ": is the Velto agent running?\n";
    QByteArray output;
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"com.korvane.velto.tmux"}, nobody},
        {{"com.korvane.velto.ghostty", "123"}, nobody},
        {{"not a name"}, ""},
        {{"a", "-5"}, ""},
        {{}, ""},
    };
    for (const auto& [arguments, said] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_EQ(runNotify(arguments, &output), 0);
        EXPECT_EQ(output, said);
    }
    // After an agent has ended, or with no runtime directory at all.
    ASSERT_TRUE(listen());
    agent.reset();
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}, &output), 0);
    EXPECT_EQ(output, nobody);
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", QFile::encodeName(home.file("nowhere")));
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}, &output), 0);
    EXPECT_EQ(output, "velto-notify: nobody listens at " + QFile::encodeName(home.file("nowhere")) +
                          "/velto/signals: is the Velto agent running?\n");
    EXPECT_FALSE(QFileInfo::exists(home.file("nowhere"))) << "the poster creates nothing";
}

// A socket removed or replaced under the agent is known to be gone, and listening again brings the signals
// back.
TEST_F(SignalTransportTest, ASocketRemovedIsNoticedAndMadeAgain) {
    ASSERT_TRUE(listen());
    EXPECT_TRUE(agent->isInPlace());
    ASSERT_TRUE(QFile::remove(socketPath()));
    EXPECT_FALSE(agent->isInPlace());
    ASSERT_TRUE(agent->listen());
    EXPECT_TRUE(agent->isInPlace());
    EXPECT_EQ(runNotify({"com.korvane.velto.tmux"}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, notifyWaitMs));

    // Another socket under its name is not the one listened on.
    SocketSignalCenter other(directory, clock);
    ASSERT_TRUE(other.listen());
    EXPECT_FALSE(agent->isInPlace());
    EXPECT_TRUE(other.isInPlace());
}

// What has arrived is handed over at once when asked, without the event loop: nothing waits in the socket when
// the agent replaces its image.
TEST_F(SignalTransportTest, WaitingSignalsAreHandedOverWhenAsked) {
    ASSERT_TRUE(listen());
    SocketSignalCenter poster(directory, clock);
    poster.post("com.korvane.velto.tmux", 5);
    poster.post("com.korvane.velto.ghostty", 6);
    agent->deliverWaiting();
    EXPECT_EQ(received, (QStringList{"com.korvane.velto.tmux 5", "com.korvane.velto.ghostty 6"}));
}

// A request reaches the agent as a signal and waits for its answer, which the agent may give later; it waits
// for room when the agent's queue is full, and ends with the reason when nobody listens or no answer comes.
TEST_F(SignalTransportTest, ARequestGetsTheAgentsAnswerOrSaysWhyNot) {
    using Answered = Result<quint64, RequestFailure>;
    const QString name = QStringLiteral("com.korvane.velto.showSettings");
    SocketSignalCenter poster(directory, clock);
    // A request blocks its thread; the agent answers on this one.
    const auto requestAside = [&](std::chrono::milliseconds deadline) {
        return std::async(std::launch::async,
                          [&poster, name, deadline] { return poster.request(name, deadline); });
    };
    const auto said = [](const Answered& answer) {
        return answer ? QStringLiteral("answered %1").arg(answer.value()) : answer.failure().message;
    };

    Answered nobody = poster.request(name, std::chrono::seconds(10));
    ASSERT_FALSE(nobody);
    EXPECT_EQ(nobody.failure().kind, RequestFailure::notSent);
    EXPECT_EQ(nobody.failure().message, "No such file or directory");

    ASSERT_TRUE(listen());
    std::vector<SignalCenter::Reply> waiting;
    const Subscription requests =
        agent->observeRequests(name, [&](quint64, SignalCenter::Reply reply) { waiting.push_back(reply); });
    std::future<Answered> answered = requestAside(std::chrono::seconds(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.size() == 1; }, notifyWaitMs));
    EXPECT_EQ(answered.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "no answer yet";
    waiting.front()(7);
    EXPECT_EQ(said(answered.get()), "answered 7");

    // An agent that keeps its answer: the request ends at its deadline.
    std::future<Answered> unanswered = requestAside(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.size() == 2; }, notifyWaitMs));
    const Answered late = unanswered.get();
    ASSERT_FALSE(late);
    EXPECT_EQ(late.failure().kind, RequestFailure::noAnswer);
    EXPECT_EQ(late.failure().message, "it gave no answer");
    waiting.back()(8);

    // A queue the agent has not read yet, full of hook signals: the request waits for room, at its deadline
    // it says so, and it reaches an agent that starts reading in time.
    while (!SignalSocket::send(*directory, {"com.korvane.velto.tmux", 1}))
        ;
    const Answered full = poster.request(name, std::chrono::milliseconds(300));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.failure().message, "its queue stayed full");
    std::future<Answered> queued = requestAside(std::chrono::seconds(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.size() == 3; }, notifyWaitMs));
    waiting.back()(9);
    EXPECT_EQ(said(queued.get()), "answered 9");

    // A socket left behind by an agent that ended.
    ASSERT_EQ(::link(QFile::encodeName(socketPath()).constData(),
                     QFile::encodeName(socketPath() + ".kept").constData()),
              0);
    agent.reset();
    ASSERT_EQ(::rename(QFile::encodeName(socketPath() + ".kept").constData(),
                       QFile::encodeName(socketPath()).constData()),
              0);
    EXPECT_EQ(said(poster.request(name, std::chrono::seconds(10))), "Connection refused");
}

} // namespace
} // namespace velto
