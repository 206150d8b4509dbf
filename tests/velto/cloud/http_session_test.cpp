#include "velto/cloud/http_session.h"

#include "support/cloud/endless_answer_server.h"
#include "support/cloud/fake_http_server.h"
#include "support/manual_scheduler.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

using test::FakeHttpServer;
using test::ScriptedReply;

class HttpSessionTest : public ::testing::Test {
protected:
    HttpRequest post(const QUrl& url, QByteArray body = "payload") {
        HttpRequest request;
        request.method = "POST";
        request.url = url;
        request.headers = {{"xi-api-key", "secret-key"}, {"Content-Type", "application/octet-stream"}};
        request.body = std::move(body);
        return request;
    }

    // Sends `request` and waits for its outcome.
    HttpOutcome roundTrip(HttpRequest request) {
        std::optional<HttpOutcome> outcome;
        CallHandle call =
            session.send(std::move(request), [&](HttpOutcome result) { outcome = std::move(result); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
        return outcome.value_or(TransportError{});
    }

    test::ManualScheduler scheduler;
    HttpSession session{scheduler};
    FakeHttpServer server;
};

QString transportText(const HttpOutcome& outcome) {
    const auto* error = std::get_if<TransportError>(&outcome);
    return error ? error->description() : QStringLiteral("(an HTTP reply)");
}

TEST_F(HttpSessionTest, SendsTheHeadersInOrderAndTheBodyAsItIs) {
    server.setReply(ScriptedReply::json(200, R"({"text":"hi"})"));
    const HttpOutcome outcome =
        roundTrip(post(server.origin().resolved(QUrl("/v1/speech-to-text")), QByteArray("\0\1\2\r\n", 5)));
    ASSERT_TRUE(std::holds_alternative<HttpReply>(outcome));
    EXPECT_EQ(std::get<HttpReply>(outcome).status, 200);
    EXPECT_EQ(std::get<HttpReply>(outcome).body, R"({"text":"hi"})");

    ASSERT_EQ(server.requests().size(), 1u);
    const test::RecordedRequest& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/speech-to-text");
    EXPECT_EQ(request.body, QByteArray("\0\1\2\r\n", 5));
    EXPECT_EQ(request.header("xi-api-key"), "secret-key");
    EXPECT_EQ(request.header("Content-Length"), "5");
    const qsizetype key = request.raw.indexOf("xi-api-key: secret-key\r\n");
    const qsizetype type = request.raw.indexOf("Content-Type: application/octet-stream\r\n");
    EXPECT_TRUE(key >= 0 && type > key) << request.raw.toStdString();
}

TEST_F(HttpSessionTest, AnyStatusIsAnAnswerWithItsBody) {
    for (const int status : {401, 403, 404, 429, 500, 503, 201}) {
        SCOPED_TRACE(status);
        server.queueReply(ScriptedReply::json(status, "body " + QByteArray::number(status)));
        const HttpOutcome outcome = roundTrip(post(server.origin()));
        ASSERT_TRUE(std::holds_alternative<HttpReply>(outcome)) << transportText(outcome).toStdString();
        EXPECT_EQ(std::get<HttpReply>(outcome).status, status);
        EXPECT_EQ(std::get<HttpReply>(outcome).body, "body " + QByteArray::number(status));
    }
}

TEST_F(HttpSessionTest, TransportFailuresCarryTheirTexts) {
    // A port that nobody listens on any more.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 closedPort = closed.serverPort();
    closed.close();
    EXPECT_EQ(transportText(roundTrip(post(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort))))),
              "Could not connect to the server.");

    ScriptedReply cut = ScriptedReply::json(200, QByteArray(1000, 'x'));
    cut.closeAfter = 10;
    server.queueReply(cut);
    EXPECT_EQ(transportText(roundTrip(post(server.origin()))), "The network connection was lost.");

    EXPECT_EQ(transportText(roundTrip(post(QUrl("http://no-such-host.invalid/")))),
              "A server with the specified hostname could not be found.");
}

TEST_F(HttpSessionTest, AStalledServerTimesOutAfterTheRequestsTime) {
    ScriptedReply stall;
    stall.stall = true;
    server.setReply(stall);
    std::optional<HttpOutcome> outcome;
    HttpRequest request = post(server.origin());
    request.timeout = std::chrono::seconds(30);
    CallHandle call = session.send(request, [&](HttpOutcome result) { outcome = std::move(result); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));

    // The time-outs run on the scheduler: whatever is due has run when advance() returns.
    scheduler.advance(std::chrono::milliseconds(29'900));
    EXPECT_FALSE(outcome.has_value());
    scheduler.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_EQ(transportText(*outcome), "The request timed out.");
}

TEST_F(HttpSessionTest, AnAnswerLargerThanTheRequestTakesFailsAsTooLarge) {
    const QString tooLarge = QStringLiteral("The service sent an answer that is too large");
    // At the limit the body arrives whole; one byte more and it is refused, whatever its status.
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        HttpRequest request = post(server.origin());
        request.maxAnswerBytes = 1000;
        server.queueReply(ScriptedReply::json(status, QByteArray(1000, 'a')));
        const HttpOutcome fits = roundTrip(request);
        ASSERT_TRUE(std::holds_alternative<HttpReply>(fits)) << transportText(fits).toStdString();
        EXPECT_EQ(std::get<HttpReply>(fits).body.size(), 1000);
        server.queueReply(ScriptedReply::json(status, QByteArray(1001, 'a')));
        EXPECT_EQ(transportText(roundTrip(request)), tooLarge);
    }

    // The answer to a HEAD request announces the size of a body that it does not carry.
    ScriptedReply head;
    head.headers = {{"Content-Length", "5000"}};
    server.queueReply(head);
    HttpRequest warmUp;
    warmUp.method = "HEAD";
    warmUp.url = server.origin();
    warmUp.maxAnswerBytes = 1000;
    const HttpOutcome announced = roundTrip(warmUp);
    EXPECT_TRUE(std::holds_alternative<HttpReply>(announced)) << transportText(announced).toStdString();

    // Answers that would fill the memory: refused within the product's own limit, long before they end.
    struct Case {
        const char* name;
        test::EndlessAnswerServer::Answer answer;
    };
    const Case cases[] = {
        {"a body of 1 GiB", {std::int64_t(1) << 30, std::nullopt}},
        {"a chunked body without an end", {std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::EndlessAnswerServer endless(c.answer);
        EXPECT_EQ(transportText(roundTrip(post(endless.origin()))), tooLarge);
        EXPECT_LT(endless.bodyBytesSent(), 64 * 1024 * 1024);
    }
}

TEST_F(HttpSessionTest, AnAnswerFloodedFromAnotherThreadIsCutAtTheLimitAsItArrives) {
    // The server writes as fast as the connection takes it, whatever this thread does: only the client's own
    // limit on what it reads ahead keeps the answer from filling the memory before the limit is seen.
    for (const char* method : {"POST", "GET"}) {
        SCOPED_TRACE(method);
        test::FloodingAnswerServer flood;
        HttpRequest request = post(flood.origin());
        request.method = method;
        EXPECT_EQ(transportText(roundTrip(request)), QStringLiteral("The service sent an answer that is too large"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return flood.clientGone(); }, 5000));
        EXPECT_LT(flood.bodyBytesSent(), 64 * 1024 * 1024);
    }
}

TEST_F(HttpSessionTest, AnAnswerThatNeverStopsComingEndsAtTheRequestsDeadline) {
    // A byte each step keeps the request from going idle; the deadline ends it all the same.
    struct Case {
        const char* name;
        test::EndlessAnswerServer::Answer answer;
        std::chrono::milliseconds step;
    };
    const Case cases[] = {
        {"one byte a second of 1 MiB",
         {std::int64_t(1) << 20, std::chrono::milliseconds(10)},
         std::chrono::seconds(1)},
        {"a chunked byte every two seconds",
         {std::nullopt, std::chrono::milliseconds(10)},
         std::chrono::seconds(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::EndlessAnswerServer dripping(c.answer);
        HttpRequest request = post(dripping.origin());
        request.timeout = std::chrono::seconds(10);
        request.deadline = std::chrono::seconds(30);
        std::optional<HttpOutcome> outcome;
        CallHandle call = session.send(request, [&](HttpOutcome result) { outcome = std::move(result); });
        std::chrono::milliseconds elapsed{0};
        while (!outcome && elapsed < std::chrono::seconds(40)) {
            // More of the answer has reached the session since the last step: it read the clock to note the
            // progress (nothing else reads it between steps).
            const std::size_t reads = scheduler.manualClock().reads();
            ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.manualClock().reads() > reads; }, 5000));
            scheduler.advance(c.step);
            elapsed += c.step;
        }
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(transportText(*outcome), "The request timed out.");
        EXPECT_EQ(elapsed, std::chrono::seconds(30));
    }
}

TEST_F(HttpSessionTest, ARedirectIsFollowedOnlyWithinItsOrigin) {
    // Within the origin: followed, with the key.
    ScriptedReply here;
    here.status = 307;
    here.headers = {{"Location", "/moved"}};
    server.queueReply(here);
    server.queueReply(ScriptedReply::json(200, "moved"));
    const HttpOutcome followed = roundTrip(post(server.origin().resolved(QUrl("/start"))));
    ASSERT_TRUE(std::holds_alternative<HttpReply>(followed));
    EXPECT_EQ(std::get<HttpReply>(followed).body, "moved");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/moved");
    EXPECT_EQ(server.requests()[1].header("xi-api-key"), "secret-key");

    // To another port: the redirect is the answer, and the other server never hears of the request.
    FakeHttpServer elsewhere;
    ScriptedReply away;
    away.status = 302;
    away.headers = {{"Location", elsewhere.origin().resolved(QUrl("/steal")).toEncoded()}};
    server.queueReply(away);
    const HttpOutcome refused = roundTrip(post(server.origin()));
    ASSERT_TRUE(std::holds_alternative<HttpReply>(refused)) << transportText(refused).toStdString();
    EXPECT_EQ(std::get<HttpReply>(refused).status, 302);
    ASSERT_TRUE(elsewhere.takesAConnectionOfTheTest());
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(elsewhere.connectionCount(), 1) << "only the test's own";
}

TEST_F(HttpSessionTest, ACancelledOrOutlivedCallNeverCallsBack) {
    ScriptedReply slow = ScriptedReply::json(200, "late");
    slow.delay = std::chrono::milliseconds(50);
    server.setReply(slow);
    int calls = 0;
    {
        CallHandle dropped = session.send(post(server.origin()), [&](HttpOutcome) { ++calls; });
    }
    CallHandle cancelled = session.send(post(server.origin()), [&](HttpOutcome) { ++calls; });
    cancelled.cancel();
    {
        HttpSession shortLived(scheduler);
        CallHandle outlived = shortLived.send(post(server.origin()), [&](HttpOutcome) { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 1; }, 5000));
        // The session ends before its handle does: the handle stays harmless.
        outlived.cancel();
    }
    const HttpOutcome last = roundTrip(post(server.origin()));
    EXPECT_TRUE(std::holds_alternative<HttpReply>(last));
    // Every call has ended once none keeps a time-out on the scheduler: none is left to call back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() == 0; }, 5000));
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpSessionTest, AWarmUpOpensTheConnectionThatTheNextRequestUses) {
    HttpRequest warmUp;
    warmUp.method = "HEAD";
    warmUp.url = server.origin().resolved(QUrl("/v1/"));
    session.sendAndForget(warmUp);
    // The warm-up has ended, and its connection is free for the next request, once it keeps no time-out on
    // the scheduler; a request sent before would open a connection of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() == 0; }, 5000));
    ASSERT_EQ(server.requests().size(), 1u);
    roundTrip(post(server.origin().resolved(QUrl("/v1/speech-to-text"))));

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(server.requests()[0].target, "/v1/");
    EXPECT_FALSE(server.requests()[0].header("xi-api-key").has_value());
    EXPECT_EQ(server.requests()[1].connection, server.requests()[0].connection);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(BodyExcerpt, IsTheFirst300BytesWithOneReplacementForACutCharacter) {
    const QByteArray page = "<html>" + QByteArray(2048, 'a');
    EXPECT_EQ(bodyExcerpt(page), QString::fromLatin1(page.left(300)));
    // "中" is three bytes; cut after its first two, it ends the excerpt as one U+FFFD.
    const QByteArray cut = QByteArray(298, 'b') + "\xE4\xB8\xAD" + "tail";
    EXPECT_EQ(bodyExcerpt(cut), QString(298, QLatin1Char('b')) + QChar::ReplacementCharacter);
    EXPECT_EQ(bodyExcerpt("short"), "short");
}

} // namespace
} // namespace velto
