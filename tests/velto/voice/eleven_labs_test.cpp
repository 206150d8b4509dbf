/*
 * Sends recordings through the HTTP client to a local fake server and checks both directions: the
 * exact request that goes out, and the text or failure message made from each scripted reply. The
 * fixture's upload() turns the asynchronous call into a blocking one by running the Qt event loop
 * until the outcome arrives, and textOf() flattens that outcome to one string for comparison. Time
 * limits run on a manual scheduler, so a stalled request times out when the test advances the
 * clock.
 */
#include "velto/voice/eleven_labs.h"

#include "support/cloud/fake_http_server.h"
#include "support/manual_scheduler.h"
#include "velto/config/voice_config.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

using test::FakeHttpServer;
using test::ScriptedReply;

// The explicit length makes this raw audio, independent of any terminating zero.
const QByteArray audio("\x01\x02\x03\x04", 4);

// The prefix keeps a failure distinct from a transcript, so an empty string can only mean a
// successful answer without words.
QString textOf(const ElevenLabs::Outcome& result) {
    return result.ok() ? result.value() : "failure: " + result.failure().message;
}

// The boundary that a request's Content-Type names.
QByteArray boundaryOf(const test::RecordedRequest& request) {
    // A missing header or another content type gives an empty boundary, which then fails the
    // comparisons in the tests.
    const QByteArray type = request.header("Content-Type").value_or("");
    return type.startsWith("multipart/form-data; boundary=") ? type.mid(type.indexOf('=') + 1) : QByteArray();
}

// Each field opens with the delimiter and ends with a line break, so fields can be joined directly
// in the order expected.
QByteArray field(const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
}

// This part carries the closing delimiter with its two trailing dashes, so it has to come last in
// a body.
QByteArray filePart(const QByteArray& boundary, const QByteArray& data) {
    return "--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"speech.pcm\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           data + "\r\n--" + boundary + "--\r\n";
}

class ElevenLabsTest : public ::testing::Test {
protected:
    // Uploads `pcm` with `config` and waits for the outcome.
    ElevenLabs::Outcome upload(const VoiceConfig& config, const QByteArray& pcm = audio) {
        // Stays empty until the callback runs, which tells "no outcome yet" from a finished call
        // with empty text.
        std::optional<ElevenLabs::Outcome> result;
        CallHandle call = client.transcribe(pcm, "secret-key", config,
                                            [&](ElevenLabs::Outcome r) { result = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        // If the wait runs out, a readable placeholder is returned, so the caller's comparison
        // fails with a clear text instead of reading an empty optional.
        return result.value_or(QStringLiteral("(no outcome)"));
    }
    QString answerTo(const ScriptedReply& reply) {
        server.queueReply(reply);
        return textOf(upload(VoiceConfig()));
    }

    // The order of these members matters: the session uses the scheduler, and the client uses the
    // session and the server's address, so each must exist before the next is built.
    test::ManualScheduler scheduler;
    HttpSession session{scheduler};
    FakeHttpServer server;
    ElevenLabs client{session, server.origin()};
};

TEST_F(ElevenLabsTest, UploadsTheFormByteForByte) {
    server.setReply(ScriptedReply::json(200, R"({"text":"ok"})"));
    VoiceConfig config;
    // Two of the four terms are sent: "Kubernetes", and "tmux" without its spaces. "kubernetes" is
    // a duplicate when case is ignored, and "a<b" is left out.
    config.keyterms = {"Kubernetes", "  tmux  ", "kubernetes", "a<b"};
    EXPECT_EQ(textOf(upload(config)), "ok");

    ASSERT_EQ(server.requests().size(), 1u);
    const test::RecordedRequest& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/speech-to-text");
    EXPECT_EQ(request.header("xi-api-key"), "secret-key");
    const QByteArray boundary = boundaryOf(request);
    // The boundary is a fixed prefix and 36 characters of upper-case hexadecimal digits and
    // hyphens, the length of a UUID in text form. Its value differs per request, so the expected
    // body is built from the one received.
    EXPECT_TRUE(QRegularExpression("^Velto-[0-9A-F-]{36}$").match(QString::fromLatin1(boundary)).hasMatch())
        << boundary.toStdString();
    // Comparing the complete body pins the order of the fields, the line breaks and the file part
    // at the end.
    EXPECT_EQ(request.body,
              field(boundary, "model_id", "scribe_v2") + field(boundary, "file_format", "pcm_s16le_16") +
                  field(boundary, "tag_audio_events", "false") + field(boundary, "keyterms", "Kubernetes") +
                  field(boundary, "keyterms", "tmux") + filePart(boundary, audio));
}

TEST_F(ElevenLabsTest, LanguageAndVerbatimFieldsFollowTheAudioEventsField) {
    server.setReply(ScriptedReply::json(200, R"({"text":"ok"})"));
    VoiceConfig config;
    config.model = "scribe_v1";
    config.language = "de";
    config.noVerbatim = true;
    EXPECT_EQ(textOf(upload(config)), "ok");
    // The second upload uses default settings and no audio at all.
    EXPECT_EQ(textOf(upload(VoiceConfig(), QByteArray())), "ok");

    ASSERT_EQ(server.requests().size(), 2u);
    const QByteArray first = boundaryOf(server.requests()[0]);
    EXPECT_EQ(server.requests()[0].body,
              field(first, "model_id", "scribe_v1") + field(first, "file_format", "pcm_s16le_16") +
                  field(first, "tag_audio_events", "false") + field(first, "language_code", "de") +
                  field(first, "no_verbatim", "true") + filePart(first, audio));
    // An empty recording still goes up, as an empty file part, under a boundary of its own.
    const QByteArray second = boundaryOf(server.requests()[1]);
    EXPECT_NE(first, second);
    EXPECT_TRUE(server.requests()[1].body.endsWith(filePart(second, QByteArray())));
}

TEST_F(ElevenLabsTest, TheWarmUpAsksForTheApiLevelWithoutTheKey) {
    // The warm-up takes no key and reports no outcome, so the request seen by the server is the
    // only sign of it.
    client.preconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(server.requests()[0].target, "/v1/");
    EXPECT_FALSE(server.requests()[0].header("xi-api-key").has_value());
}

TEST_F(ElevenLabsTest, AnswersBecomeTextOrTheClientsMessages) {
    // 2048 bytes in all, well over the 300 bytes of a body that an error message quotes.
    const QByteArray page = "<html>" + QByteArray(2042, 'p');
    // The three-byte character starts at offset 298, so a cut at 300 keeps two of its bytes.
    // Decoding turns that remainder into a single replacement character.
    const QByteArray chinese = QByteArray(298, 'c') + "\xE4\xB8\xAD" + QByteArray(100, 'd');
    const QString missing = QStringLiteral("failure: The data couldn\u2019t be read because it is missing.");
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString expected;
    };
    // A transcript is trimmed, and one of spaces only is a success with empty text, while a
    // missing or null text is a failure. Status 401 has a fixed message that ignores the body; the
    // other error statuses quote the start of it.
    const Case cases[] = {
        {"padded text", ScriptedReply::json(200, R"({"text":"  hello world \n","language_code":"en"})"),
         "hello world"},
        {"spaces only", ScriptedReply::json(200, R"({"text":"   "})"), ""},
        {"no text", ScriptedReply::json(200, "{}"), missing},
        {"null text", ScriptedReply::json(200, R"({"text":null})"), missing},
        {"not JSON", ScriptedReply::json(200, "<html>ok</html>"),
         QStringLiteral(
             "failure: The data couldn\u2019t be read because it isn\u2019t in the correct format.")},
        {"rejected key", ScriptedReply::json(401, R"({"detail":"whatever it says"})"),
         "failure: ElevenLabs rejected the API key"},
        {"too many requests", ScriptedReply::json(429, page),
         "failure: ElevenLabs error 429: " + QString::fromLatin1(page.left(300))},
        {"server error", ScriptedReply::json(500, page),
         "failure: ElevenLabs error 500: " + QString::fromLatin1(page.left(300))},
        {"a character cut at byte 300", ScriptedReply::json(500, chinese),
         "failure: ElevenLabs error 500: " + QString(298, 'c') + QChar::ReplacementCharacter},
        {"a body cut short",
         [] {
             // The status is 200, but the connection ends before the body is complete, so the
             // outcome is a network failure and not a complaint about the JSON.
             ScriptedReply cut = ScriptedReply::json(200, R"({"text":"never complete"})");
             cut.closeAfter = 5;
             return cut;
         }(),
         "failure: Network error: The network connection was lost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerTo(c.reply), c.expected);
    }
}

TEST_F(ElevenLabsTest, NoAnswerIsANetworkError) {
    QTcpServer closed;
    // Port 0 lets the system pick a free port. The address must be built before close(), because a
    // closed server no longer reports its port; after that, nothing listens there.
    closed.listen(QHostAddress::LocalHost, 0);
    ElevenLabs unreachable(session, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())));
    closed.close();
    std::optional<ElevenLabs::Outcome> refused;
    CallHandle call = unreachable.transcribe(audio, "k", VoiceConfig(), [&](auto r) { refused = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, 5000));
    EXPECT_EQ(textOf(*refused), "failure: Network error: Could not connect to the server.");

    ScriptedReply stall;
    stall.stall = true;
    server.queueReply(stall);
    std::optional<ElevenLabs::Outcome> stalled;
    CallHandle waiting = client.transcribe(audio, "k", VoiceConfig(), [&](auto r) { stalled = r; });
    // The request must have arrived before the clock moves; otherwise the advance could pass
    // before the call's time-out has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    scheduler.advance(ElevenLabs::requestTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.has_value(); }, 5000));
    EXPECT_EQ(textOf(*stalled), "failure: Network error: The request timed out.");
}

TEST_F(ElevenLabsTest, AnOversizedAnswerFailsAndTheDeadlineGrowsWithTheAudio) {
    // The 5 MiB of spaces exceed the limit on an answer, so the size is reported and not the
    // invalid JSON.
    EXPECT_EQ(answerTo(ScriptedReply::json(200, QByteArray(5 * 1024 * 1024, ' '))),
              "failure: Network error: The service sent an answer that is too large");
    // One minute at 32000 bytes a second, which is 16 kHz with two bytes a sample: 1,920,000
    // bytes. The deadline must be the base plus those 60 seconds.
    const QByteArray minute(60 * 32000, '\0');
    // Building the request without sending it lets the deadline be read directly.
    EXPECT_EQ(client.request(minute, "k", VoiceConfig()).deadline,
              ElevenLabs::requestDeadline + std::chrono::seconds(60));
}

TEST_F(ElevenLabsTest, ARedirectToAnotherHostNeverCarriesTheKey) {
    FakeHttpServer elsewhere;
    ScriptedReply away;
    away.status = 302;
    // An absolute address on a second server, so following it would mean a visible connection
    // there.
    away.headers = {{"Location", elsewhere.origin().resolved(QUrl("/v1/speech-to-text")).toEncoded()}};
    // The redirect is treated as the final answer. Its body is empty, so nothing follows the colon
    // and the space.
    EXPECT_EQ(answerTo(away), "failure: ElevenLabs error 302: ");
    // The test's own connection proves that the other server accepts and counts connections, so a
    // count of one means that the client made none.
    ASSERT_TRUE(elsewhere.takesAConnectionOfTheTest());
    EXPECT_EQ(elsewhere.connectionCount(), 1) << "only the test's own";
}

} // namespace
} // namespace velto
