/*
 * Runs live streaming transcription sessions against a local fake WebSocket server. Socket traffic
 * moves on the real Qt event loop, while time-outs pass on a manual scheduler when a test advances
 * it. The fixture wires a session's callbacks to two logs, one for events and one for results of
 * finish(). Tests usually wait until the server has received something before they script an
 * answer, then compare the logs. Expectations checked straight after a scheduler advance or a
 * cancel also pin down that the callback runs synchronously.
 */
#include "velto/voice/eleven_labs_realtime.h"

#include "base/json_fields.h"
#include "support/cloud/fake_web_socket_server.h"
#include "support/manual_scheduler.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

using test::FakeWebSocketServer;

using QueryItem = std::pair<QString, QString>;

// The query items of a request target as a server decodes them: "+" is a space, then percent-decoding.
std::vector<QueryItem> queryItems(const QByteArray& target) {
    // The result keeps the order of the query and repeated names, which a map would lose; the
    // tests check both.
    std::vector<QueryItem> items;
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return items;
    // The plus sign is replaced before percent-decoding. In the other order, the "%2B" of an
    // encoded "C++" would first become "+" and then a space.
    const auto decode = [](QByteArray part) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
    };
    // Splitting comes before decoding, so an encoded "&" inside a value such as "C++ & Go" does
    // not start a new item.
    for (const QByteArray& item : target.mid(question + 1).split('&')) {
        const qsizetype equals = item.indexOf('=');
        items.emplace_back(decode(item.left(equals)), decode(item.mid(equals + 1)));
    }
    return items;
}

// The request target of a recorded handshake.
QByteArray targetOf(const QByteArray& handshake) {
    // The first line of a handshake reads "GET target HTTP/1.1", so the target is the second word.
    // A line without one gives an empty array, not an out-of-range access.
    return handshake.left(handshake.indexOf("\r\n")).split(' ').value(1);
}

// The text goes into the JSON unescaped, so callers must pass text without quotes or backslashes.
QByteArray committed(const char* text) {
    return QByteArray(R"({"message_type":"committed_transcript","text":")") + text + "\"}";
}

class RealtimeTest : public ::testing::Test {
protected:
    // The callbacks are set before the session connects, so nothing it reports can be missed. They
    // write to the fixture's logs, which outlive the session because the test body owns it. The
    // session always talks to the fixture's own server; tests that need a second server build
    // theirs by hand.
    std::unique_ptr<ElevenLabsRealtime> connect(VoiceConfig config = VoiceConfig()) {
        auto session =
            std::make_unique<ElevenLabsRealtime>("secret-key", std::move(config), scheduler, server.origin());
        session->onPartial = [this](const QString& text) { events.push_back("partial " + text); };
        session->onCommitted = [this](const QString& text) { events.push_back("committed " + text); };
        session->onError = [this](const QString& text) { events.push_back("error " + text); };
        session->connect();
        return session;
    }
    // Calls finish() and waits until the commit has reached the server.
    void finish(ElevenLabsRealtime& session) {
        // The count is taken before finish() because audio may have arrived earlier; the wait is
        // for one message more than that.
        const std::size_t before = server.messages().size();
        session.finish([this](const QString& text) { finals.push_back(text); });
        // A failed ASSERT leaves this helper only, and the calling test runs on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() > before; }, 5000));
        ASSERT_EQ(server.messages().back(), R"({"message_type":"commit"})");
    }
    // The wait ends at count or more events, so tests compare the whole log afterwards to catch a
    // surplus one.
    bool waitForEvents(std::size_t count) {
        return QTest::qWaitFor([&] { return events.size() >= count; }, 5000);
    }

    test::ManualScheduler scheduler;
    FakeWebSocketServer server;
    std::vector<QString> events;
    std::vector<QString> finals;
};

TEST_F(RealtimeTest, OpensTheRealtimePathWithTheSettingsAsQueryItems) {
    VoiceConfig config;
    // With the term inserted at the front below, 71 key terms go in, more than the request is
    // expected to carry.
    for (int index = 0; index < 70; ++index)
        config.keyterms.push_back(QStringLiteral("term%1").arg(index));
    config.keyterms.insert(config.keyterms.begin(), "C++ & Go");
    auto plain = connect(config);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.handshake().isEmpty(); }, 5000));

    const QByteArray target = targetOf(server.handshake());
    EXPECT_TRUE(target.startsWith("/v1/speech-to-text/realtime?")) << target.toStdString();
    const auto items = queryItems(target);
    // Three fixed items and the first 50 key terms. Index 3 holds "C++ & Go", so index 52 holds
    // the fiftieth term, which is term48 because the inserted one shifted the rest by one.
    ASSERT_EQ(items.size(), 3u + 50u);
    EXPECT_EQ(items[0], QueryItem("model_id", "scribe_v2_realtime"));
    EXPECT_EQ(items[1], QueryItem("audio_format", "pcm_16000"));
    EXPECT_EQ(items[2], QueryItem("commit_strategy", "vad"));
    EXPECT_EQ(items[3], QueryItem("keyterms", "C++ & Go"));
    EXPECT_EQ(items[52], QueryItem("keyterms", "term48"));
    // The key travels in a header and must stay out of the request target.
    EXPECT_TRUE(server.handshake().contains("\r\nxi-api-key: secret-key\r\n"));
    EXPECT_FALSE(target.contains("secret-key"));

    VoiceConfig german;
    german.language = "de";
    german.noVerbatim = true;
    // The address is built without a connection here, so the exact order and encoding of the
    // optional items can be compared as one string.
    const auto url = ElevenLabsRealtime::endpoint(server.origin(), german);
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              "model_id=scribe_v2_realtime&audio_format=pcm_16000&commit_strategy=vad&language_code=de"
              "&no_verbatim=true");
}

TEST_F(RealtimeTest, SendsEachChunkAsOneJsonMessage) {
    auto session = connect();
    // The four bytes encode to "AQIDBA==": three bytes fill the first four characters, and the
    // fourth byte needs two padding signs.
    session->sendAudio(QByteArray("\x01\x02\x03\x04", 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    // Comparing the whole object also catches an extra or missing field.
    EXPECT_EQ(parseJson(server.messages()[0]).value,
              Json({{"message_type", "input_audio_chunk"},
                    {"audio_base_64", "AQIDBA=="},
                    {"commit", false},
                    {"sample_rate", 16000}}));
}

TEST_F(RealtimeTest, ChunksSentDuringTheHandshakeArriveInOrderBeforeTheCommit) {
    // The delay is real time, not scheduler time. It keeps the connection from opening while the
    // chunks below are handed over, so the session has to hold them itself.
    server.holdHandshake(std::chrono::milliseconds(300));
    auto session = connect();
    for (char index = 0; index < 10; ++index)
        session->sendAudio(QByteArray(2, index));
    finish(*session);
    // Ten chunks and the commit. Each chunk repeats its own index as its bytes, so a swapped or
    // lost chunk shows up in the loop below.
    ASSERT_EQ(server.messages().size(), 11u);
    for (char index = 0; index < 10; ++index)
        EXPECT_EQ(parseJson(server.messages()[index]).value["audio_base_64"], QByteArray(2, index).toBase64().toStdString());
}

TEST_F(RealtimeTest, FinishReturnsACommitWithinTheFinalWaitOnly) {
    auto inTime = connect();
    finish(*inTime);
    // 1400 ms is still inside the final wait and 1600 ms, used below, is past it, so the two
    // halves bracket its length.
    scheduler.advance(std::chrono::milliseconds(1400));
    server.sendText(committed("last words"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finals.size() == 1; }, 5000));
    EXPECT_EQ(finals[0], "last words");
    // Delivering the result also ends the session, with the normal closure code 1000.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closeCode().has_value(); }, 5000));
    EXPECT_EQ(*server.closeCode(), 1000);

    // A server of its own starts with no messages and no close code, so the checks below cannot be
    // met by the first session's traffic.
    FakeWebSocketServer late;
    auto tooLate = std::make_unique<ElevenLabsRealtime>("k", VoiceConfig(), scheduler, late.origin());
    tooLate->onCommitted = [this](const QString& text) { events.push_back("committed " + text); };
    tooLate->connect();
    // finish() is called straight after connect(), so the commit has to wait for the handshake. It
    // must reach the server before the clock moves, because the final wait starts when the commit
    // has left.
    tooLate->finish([this](const QString& text) { finals.push_back(text); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.messages().size() == 1; }, 5000));
    scheduler.advance(std::chrono::milliseconds(1600));
    // The empty result is there as soon as the advance returns; no event loop has to run for it.
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[1], "");
    late.sendText(committed("too late"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.closeCode().has_value(); }, 5000));
    EXPECT_EQ(*late.closeCode(), 1000);
    // Once the client has left, no further text can reach it, so the late transcript is known to
    // appear in neither log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return late.clientHasLeft(); }, 5000));
    EXPECT_EQ(finals.size(), 2u);
    EXPECT_TRUE(events.empty());
}

// A dictation of the longest recording whose link fell behind: when it finishes, most of its audio still
// waits in the program's buffers for a link that takes nothing for now.
TEST_F(RealtimeTest, TheFinalWaitStartsOnceTheCommitHasLeftALinkThatFellBehind) {
    // Brings a link to the state in which finish() has been called but the commit is stuck behind
    // unsent audio. The first chunk must arrive before reading stops, which proves that the
    // connection is open and not just slow to start.
    const auto fallBehind = [this](FakeWebSocketServer& link) {
        auto session = std::make_unique<ElevenLabsRealtime>("k", VoiceConfig(), scheduler, link.origin());
        session->onCommitted = [this](const QString& text) { events.push_back("committed " + text); };
        session->connect();
        session->sendAudio(QByteArray(2, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return link.messages().size() == 1; }, 5000));
        link.setRecording(false);
        link.holdReading(true);
        // 300 s of 16 kHz audio in the capture's chunks: 13 MB of messages, more than the system's buffers.
        const QByteArray chunk(2730, 'a');
        // 3530 chunks of 2730 bytes are about 9.6 MB, or 301 s at 32000 bytes a second. Each chunk
        // becomes 3640 base64 characters, which gives about 12.8 MB before the JSON around them.
        for (int index = 0; index < 3530; ++index)
            session->sendAudio(chunk);
        session->finish([this](const QString& text) { finals.push_back(text); });
        // Gives the event loop real time to push out what the system's buffers accept, while the
        // scheduler's clock stands still.
        QTest::qWait(100);
        return session;
    };

    // The answer is tied to the arrival of the commit, so it cannot come before the backlog has
    // been read.
    server.replyTo(R"("message_type":"commit")", committed("last words"));
    auto behind = fallBehind(server);
    // This is past the final wait, yet nothing may end, since the commit is still queued on this
    // side.
    scheduler.advance(ElevenLabsRealtime::finalWait + std::chrono::milliseconds(100));
    EXPECT_TRUE(finals.empty()) << "the final wait ended before the commit went out";
    // A segment that the service committed meanwhile is not the answer to the commit.
    server.sendText(committed("earlier words"));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0], "committed earlier words");
    // Reading resumes and the backlog drains over the real socket, hence the longer limit of 20 s
    // on the wait below.
    server.holdReading(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finals.size() == 1; }, 20000));
    EXPECT_EQ(finals[0], "last words");

    // A link that takes nothing more for the request time-out ends the wait, empty.
    FakeWebSocketServer stalled;
    auto stuck = fallBehind(stalled);
    // The clock stops 100 ms short of the request time-out, and the next advance goes 100 ms
    // beyond it, so the result must come between the two.
    scheduler.advance(ElevenLabsRealtime::requestTimeout - std::chrono::milliseconds(100));
    EXPECT_EQ(finals.size(), 1u);
    scheduler.advance(std::chrono::milliseconds(200));
    ASSERT_EQ(finals.size(), 2u);
    EXPECT_EQ(finals[1], "");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(RealtimeTest, ReportsTranscriptsWhileRecording) {
    auto session = connect();
    // The chunk's arrival shows that the connection is open before the server starts to send.
    // Other tests use the same step.
    session->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    server.sendText(R"({"message_type":"session_started","session_id":"s"})");
    server.sendText(R"({"message_type":"partial_transcript","text":"hel"})");
    // A partial without text is dropped, whereas a committed segment without text is reported as
    // empty. Messages that are not JSON or whose type is not a string are skipped and leave the
    // session open.
    server.sendText(R"({"message_type":"partial_transcript"})");
    server.sendText("not json");
    server.sendText(R"({"message_type":5,"text":"x"})");
    server.sendText(R"({"message_type":"committed_transcript","text":"hello"})");
    server.sendText(R"({"message_type":"committed_transcript"})");
    // The third event belongs to the last message sent, so the skipped ones before it have been
    // handled by then and cannot add to the log later.
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events, (std::vector<QString>{"partial hel", "committed hello", "committed "}));
    EXPECT_FALSE(session->isClosed());
}

TEST_F(RealtimeTest, AServiceErrorWhileRecordingIsReportedOnceAndCloses) {
    auto session = connect();
    session->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    server.sendText(R"({"message_type":"error","error":"quota exceeded"})");
    // This second error follows directly behind the first, which closes the session, so it must
    // not be reported.
    server.sendText(R"({"message_type":"error"})");
    ASSERT_TRUE(waitForEvents(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closeCode().has_value(); }, 5000));
    EXPECT_EQ(events, std::vector<QString>{"error quota exceeded"});
    EXPECT_TRUE(session->isClosed());

    FakeWebSocketServer other;
    auto silent = std::make_unique<ElevenLabsRealtime>("k", VoiceConfig(), scheduler, other.origin());
    silent->onError = [this](const QString& text) { events.push_back("error " + text); };
    silent->connect();
    silent->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.messages().size() == 1; }, 5000));
    // An error value that is not a string cannot be shown, so a fixed message takes its place.
    other.sendText(R"({"message_type":"error","error":7})");
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[1], "error ElevenLabs streaming error");
}

TEST_F(RealtimeTest, AnOversizedMessageOrAnEndlessSessionEndsItWithAnError) {
    auto flooded = connect();
    flooded->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    // The 2 MiB text makes the message exceed the session's limit. It must produce the error
    // alone, without a partial.
    server.sendText(R"({"message_type":"partial_transcript","text":")" + QByteArray(2 * 1024 * 1024, 'a') +
                    "\"}");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, std::vector<QString>{"error The service sent an answer that is too large"});
    EXPECT_TRUE(flooded->isClosed());

    // A session that the service keeps busy ends at its deadline all the same.
    events.clear();
    FakeWebSocketServer other;
    // The last argument is the deadline of the whole session, set to ten minutes here.
    auto endless = std::make_unique<ElevenLabsRealtime>("k", VoiceConfig(), scheduler, other.origin(),
                                                        std::chrono::minutes(10));
    endless->onPartial = [this](const QString& text) { events.push_back("partial " + text); };
    endless->onError = [this](const QString& text) { events.push_back("error " + text); };
    endless->connect();
    endless->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.messages().size() == 1; }, 5000));
    // Nine minutes pass with a new partial before each one. The log was cleared above, so the
    // number of events equals the minute. The tenth minute then reaches the deadline exactly, and
    // activity has not postponed it.
    for (int minute = 1; minute < 10; ++minute) {
        other.sendText(R"({"message_type":"partial_transcript","text":"more"})");
        ASSERT_TRUE(waitForEvents(std::size_t(minute)));
        scheduler.advance(std::chrono::minutes(1));
    }
    EXPECT_EQ(events.back(), "partial more");
    scheduler.advance(std::chrono::minutes(1));
    EXPECT_EQ(events.back(), "error The request timed out.");
    EXPECT_TRUE(endless->isClosed());
}

TEST_F(RealtimeTest, AServiceErrorWhileFinishingGivesAnEmptyResultAndNoError) {
    auto session = connect();
    finish(*session);
    // While finish() waits, a failure is turned into an empty result, so the caller gets one
    // answer through one callback.
    server.sendText(R"({"message_type":"error","error":"late failure"})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finals.size() == 1; }, 5000));
    EXPECT_EQ(finals[0], "");
    // The session closed with the result; its connection ending is reported to nobody either.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientHasLeft(); }, 5000));
    EXPECT_TRUE(events.empty());
}

TEST_F(RealtimeTest, ALostConnectionIsAnErrorWhileRecordingAndAnEmptyResultWhileFinishing) {
    auto recording = connect();
    recording->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    server.dropConnection();
    // The socket reports the error and the disconnection in one go: a second report would be here already.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events, std::vector<QString>{"error The network connection was lost."});

    FakeWebSocketServer other;
    auto finishing = std::make_unique<ElevenLabsRealtime>("k", VoiceConfig(), scheduler, other.origin());
    finishing->onError = [this](const QString& text) { events.push_back("error " + text); };
    finishing->connect();
    // The same loss as above, but with finish() pending: the result callback gets an empty text
    // and onError stays silent.
    finishing->finish([this](const QString& text) { finals.push_back(text); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.messages().size() == 1; }, 5000));
    other.dropConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finals.size() == 1; }, 5000));
    EXPECT_EQ(finals[0], "");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(RealtimeTest, CancelReleasesFinishAtOnceAndNothingFollows) {
    auto session = connect();
    finish(*session);
    session->cancel();
    // Checked without any wait, because cancel() itself has to deliver the empty result.
    EXPECT_EQ(finals, std::vector<QString>{""});
    server.sendText(committed("after cancel"));
    // Two seconds exceed the final wait, so a timer left running after cancel() would add a second
    // result.
    scheduler.advance(std::chrono::seconds(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientHasLeft(); }, 5000));
    EXPECT_EQ(finals.size(), 1u);
    EXPECT_TRUE(events.empty());

    // Closed while it waits, finish() still ends with the final wait.
    FakeWebSocketServer other;
    ElevenLabsRealtime closing("k", VoiceConfig(), scheduler, other.origin());
    closing.connect();
    // The prefix tells this empty result apart from the earlier ones in the same log.
    closing.finish([this](const QString& text) { finals.push_back("closed " + text); });
    closing.close();
    scheduler.advance(ElevenLabsRealtime::finalWait);
    EXPECT_EQ(finals.back(), "closed ");

    // Without a connection, finish() has nothing to wait for.
    ElevenLabsRealtime unconnected("k", VoiceConfig(), scheduler, server.origin());
    // connect() was never called, so the callback runs before finish() returns.
    unconnected.finish([this](const QString& text) { finals.push_back("unconnected " + text); });
    EXPECT_EQ(finals.back(), "unconnected ");
}

TEST_F(RealtimeTest, NothingRunsAfterClose) {
    auto session = connect();
    session->sendAudio("ab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.messages().size() == 1; }, 5000));
    // Messages on their way when the session closes.
    server.sendText(R"({"message_type":"partial_transcript","text":"hel"})");
    server.sendText(committed("hello"));
    server.sendText(R"({"message_type":"error","error":"boom"})");
    session->close();
    // Audio after close() is dropped and a second close() does nothing, which is why the server's
    // count stays at one below.
    session->sendAudio("cd");
    session->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.clientHasLeft(); }, 5000));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(server.messages().size(), 1u);
}

} // namespace
} // namespace velto
