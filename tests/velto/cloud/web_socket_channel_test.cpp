/*
 * Drives a WebSocketChannel against a fake server and checks what it sends, delivers and reports.
 * The fixture's handlers append incoming messages and error descriptions to two vectors, and the
 * tests let the event loop run with QTest::qWaitFor until these or the server's own records show
 * the awaited state. The handshake's time limit runs on a manual scheduler, so a timeout comes
 * when a test advances it and not after a real wait.
 */
#include "velto/cloud/web_socket_channel.h"

#include "support/cloud/fake_web_socket_server.h"
#include "support/manual_scheduler.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace velto {
namespace {

using test::FakeWebSocketServer;

// Turns a fixed text into the callable that sendText takes. The message is captured by value,
// because the callable runs after the argument is gone.
WebSocketChannel::Compose text(const QString& message) {
    return [message] { return message; };
}

class WebSocketChannelTest : public ::testing::Test {
protected:
    // The handlers capture the fixture, so a channel must not outlive it. Each test holds its
    // channel in a local, which is destroyed before the fixture's members.
    std::unique_ptr<WebSocketChannel> makeChannel() {
        return std::make_unique<WebSocketChannel>(
            scheduler, WebSocketChannel::Handlers{
                           [this](const QByteArray& message) { received.push_back(message); },
                           [this](const TransportError& error) { failures.push_back(error.description()); },
                       });
    }
    QUrl url() const { return server.origin().resolved(QUrl("/v1/stream?model_id=m")); }

    test::ManualScheduler scheduler;
    FakeWebSocketServer server;
    std::vector<QByteArray> received;
    std::vector<QString> failures;
};

TEST_F(WebSocketChannelTest, KeepsFramesSentBeforeTheHandshakeAndSendsThemInOrder) {
    server.holdHandshake(std::chrono::milliseconds(300));
    auto channel = makeChannel();
    channel->open(url(), {{"xi-api-key", "secret-key"}}, std::chrono::seconds(30));
    // Half the frames from another thread, the rest from this one after it: the order of the calls holds,
    // and every message is composed on this thread, when it goes out.
    std::vector<QThread*> composedOn;
    // The index is copied because the loop that passed it has moved on by the time the frame is
    // composed. The shared vector needs no lock as long as every composer runs on the test's
    // thread.
    const auto frame = [&](int index) -> WebSocketChannel::Compose {
        return [&composedOn, index] {
            composedOn.push_back(QThread::currentThread());
            return QStringLiteral("frame %1").arg(index);
        };
    };
    std::thread sender([&] {
        for (int index = 0; index < 5; ++index)
            channel->sendText(frame(index));
    });
    // Joining before the second loop fixes the expected order: frames 0 to 4 have been handed over
    // before 5 to 9 are.
    sender.join();
    for (int index = 5; index < 10; ++index)
        channel->sendText(frame(index));

    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 10; }, 5000));
    for (int index = 0; index < 10; ++index)
        EXPECT_EQ(server.messages()[index], QStringLiteral("frame %1").arg(index).toUtf8());
    // Ten entries for ten frames also show that no message was composed twice.
    EXPECT_EQ(composedOn, std::vector<QThread*>(10, QThread::currentThread()));
    EXPECT_TRUE(server.handshake().startsWith("GET /v1/stream?model_id=m HTTP/1.1\r\n"));
    EXPECT_TRUE(server.handshake().contains("\r\nxi-api-key: secret-key\r\n"));

    server.sendText("{\"a\":1}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
    EXPECT_EQ(received[0], "{\"a\":1}");
    EXPECT_TRUE(failures.empty());
}

TEST_F(WebSocketChannelTest, ClosingSendsTheNormalCodeAndEndsEveryReport) {
    auto channel = makeChannel();
    channel->open(url(), {}, std::chrono::seconds(30));
    channel->sendText(text("hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    // The test does not run the event loop between this call and close(), so the message must be
    // dropped although the server sent it first.
    server.sendText("already on its way");
    channel->close();
    channel->sendText(text("after close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closeCode().has_value(); }, 5000));
    EXPECT_EQ(*server.closeCode(), 1000);
    // The counts below are checked after the client has left, when a frame sent after close()
    // would have had its chance to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientHasLeft(); }, 5000));
    EXPECT_EQ(server.messages().size(), 1u);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(WebSocketChannelTest, FailuresAreReportedOnceWithTheirTexts) {
    // The handshake refused by the server.
    server.refuseHandshake(401, R"({"detail":"invalid key"})");
    auto refused = makeChannel();
    refused->open(url(), {}, std::chrono::seconds(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 5000));
    // Comparing the whole vector checks the text and also that there was just one report.
    EXPECT_EQ(failures, std::vector<QString>{"There was a bad response from the server."});

    // Nobody listening.
    failures.clear();
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Once the listener is closed, a connection to that
    // port is refused.
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    auto unreachable = makeChannel();
    unreachable->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)), {}, std::chrono::seconds(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 5000));
    EXPECT_EQ(failures, std::vector<QString>{"Could not connect to the server."});

    // The peer gone in mid-stream.
    failures.clear();
    FakeWebSocketServer streaming;
    auto lost = makeChannel();
    lost->open(streaming.origin(), {}, std::chrono::seconds(30));
    lost->sendText(text("one"));
    // The arrival of the message proves that the handshake is complete, so the drop below counts
    // as a lost connection and not as a failed handshake.
    ASSERT_TRUE(QTest::qWaitFor([&] { return streaming.messages().size() == 1; }, 5000));
    streaming.dropConnection();
    // The socket reports the error and the disconnection in one go: a second report would be here already.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 5000));
    EXPECT_EQ(failures, std::vector<QString>{"The network connection was lost."});
}

TEST_F(WebSocketChannelTest, AHandshakeThatNeverCompletesTimesOut) {
    server.holdHandshake(std::chrono::hours(1));
    auto channel = makeChannel();
    channel->open(url(), {}, std::chrono::seconds(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.handshake().isEmpty(); }, 5000));
    scheduler.advance(std::chrono::seconds(30));
    // There is no wait after advancing the scheduler, so the failure has to be reported from
    // within advance().
    EXPECT_EQ(failures, std::vector<QString>{"The request timed out."});
}

} // namespace
} // namespace velto
