/*
 * Runs the two polish clients against local HTTP servers and checks both the requests they send
 * and the text or message each reply turns into. OpenRouterTest drives the chat client alone;
 * VeltoCloudAITest drives the router, which reads the stored keys and picks either the cloud
 * endpoint or that chat client. Outcomes arrive through callbacks, so the helpers run the event
 * loop until one is there and textOf() flattens it to one comparable string. Time-outs run on a
 * manual scheduler, which lets a test pass them without waiting.
 */
#include "velto/polish/open_router.h"
#include "velto/polish/velto_cloud_ai.h"

#include "platform/system_keychain.h"
#include "support/cloud/fake_http_server.h"
#include "support/fake_system_keychain.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"
#include "velto/config/credentials.h"
#include "velto/config/polish_config.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>

namespace velto {
namespace {

using test::FakeHttpServer;
using test::ScriptedReply;

// A choice list whose first message has `content` (a JSON value, text included as it is).
QByteArray completion(const QByteArray& content) {
    // `content` goes in unescaped, so a caller passes a complete JSON value: a string with its own
    // quotes, or a bare null.
    return R"({"id":"gen-1","choices":[{"index":0,"message":{"role":"assistant","content":)" + content +
           R"(}}],"usage":{"total_tokens":9}})";
}

// The "failure: " prefix keeps an error message from being mistaken for a polished text with the
// same words. The choice at compile time is needed because a model list has to be joined, while
// the other outcomes already hold a string.
template <typename Outcome> QString textOf(const Outcome& result) {
    if (!result.ok())
        return "failure: " + result.failure().message;
    if constexpr (std::is_same_v<Outcome, OpenRouter::ModelsOutcome>)
        return result.value().join(QLatin1Char(','));
    else
        return result.value();
}

// Parsing throws on a malformed body, which fails the calling test.
nlohmann::json bodyOf(const test::RecordedRequest& request) {
    return nlohmann::json::parse(request.body.toStdString());
}

// The header names of a request in the order they were sent.
QByteArrayList headerNames(const test::RecordedRequest& request) {
    QByteArrayList names;
    for (const auto& [name, value] : request.headers)
        names << name;
    return names;
}

class OpenRouterTest : public ::testing::Test {
protected:
    OpenRouter::Outcome polish(const QString& text, const QString& prompt = QStringLiteral("Fix it.")) {
        std::optional<OpenRouter::Outcome> result;
        CallHandle call = client.polish(text, "sk-or-key", "mistralai/mistral-small-2603", prompt,
                                        [&](OpenRouter::Outcome r) { result = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(QStringLiteral("(no outcome)"));
    }
    // Queues exactly one reply for the one request that follows, so the cases of a table cannot
    // use up each other's answers.
    QString answerTo(const ScriptedReply& reply) {
        server.queueReply(reply);
        return textOf(polish("teh cat"));
    }

    // The order matters: the session is built on the scheduler, and the client on the session and
    // the server's address. Destruction runs the other way round, so the client goes before what
    // it refers to.
    test::ManualScheduler scheduler;
    HttpSession session{scheduler};
    FakeHttpServer server;
    OpenRouter client{session, server.origin()};
};

TEST_F(OpenRouterTest, SendsThePromptAndTheWrappedTextUntrimmed) {
    server.setReply(ScriptedReply::json(200, completion(R"("fine")")));
    EXPECT_EQ(textOf(polish("  teh cat\n", OpenRouter::defaultPrompt)), "fine");

    ASSERT_EQ(server.requests().size(), 1u);
    const test::RecordedRequest& request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v1/chat/completions");
    const QByteArrayList names = headerNames(request);
    // indexOf() gives -1 for a missing name, and -1 + 1 would equal the index 0 of a leading
    // Content-Type. The test for >= 0 rules that false match out.
    const auto authorization = names.indexOf("Authorization");
    EXPECT_TRUE(authorization >= 0 && names.indexOf("Content-Type") == authorization + 1 &&
                names.indexOf("X-Title") == authorization + 2)
        << request.raw.toStdString();
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-or-key");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("X-Title"), "Velto");

    const nlohmann::json body = bodyOf(request);
    EXPECT_EQ(body["model"], "mistralai/mistral-small-2603");
    EXPECT_EQ(body["temperature"], 0.2);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], OpenRouter::defaultPrompt.toStdString());
    // Counts UTF-8 bytes. It pins the built-in prompt's length, which the comparison above cannot
    // do because both of its sides change together.
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>().size(), 602u);
    EXPECT_EQ(body["messages"][1]["role"], "user");
    // The wrapper adds a line break on either side of the text. The text's own final break stays,
    // hence two of them before the closing tag.
    EXPECT_EQ(body["messages"][1]["content"], "<text>\n  teh cat\n\n</text>");
    // Looks at the raw bytes, because a longer spelling such as 0.20000000000000001 would parse to
    // the same number and pass the check above.
    EXPECT_TRUE(request.body.contains(R"("temperature":0.2)")) << request.body.toStdString();
}

// Only status 200 is read as a completion. Its text loses a surrounding pair of tags and the white
// space at its ends, and nothing left over counts as a failure. Other statuses give a message with
// at most the first 300 characters of the body, apart from a rejected key and a refusal over the
// terms of service, which have messages of their own.
TEST_F(OpenRouterTest, RepliesBecomeTextOrTheClientsMessages) {
    const QByteArray page(1000, 'p');
    // Overwrites dots in place, so the body stays 400 bytes long. With the 16 characters at 100,
    // the 300 that are quoted consist of 100 dots, the words and 184 more dots. Words at 310 lie
    // behind that cut and are not recognised.
    const auto forbidden = [](qsizetype at, const QByteArray& words) {
        QByteArray body(400, '.');
        body.replace(at, words.size(), words);
        return ScriptedReply::json(403, body);
    };
    const QString unreadable =
        QStringLiteral("failure: The data couldn\u2019t be read because it isn\u2019t in the correct format.");
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString expected;
    };
    const Case cases[] = {
        {"wrapped in tags with line breaks", ScriptedReply::json(200, completion(R"("\n<text>\nThe cat.\n</text>\n")")),
         "The cat."},
        {"plain, trimmed", ScriptedReply::json(200, completion(R"("  The cat. \n")")), "The cat."},
        {"tags with nothing between", ScriptedReply::json(200, completion(R"("<text></text>")")),
         "failure: The model returned no text"},
        {"no choices", ScriptedReply::json(200, R"({"choices":[]})"), "failure: The model returned no text"},
        {"null content", ScriptedReply::json(200, completion("null")), "failure: The model returned no text"},
        {"one tag only stays", ScriptedReply::json(200, completion(R"("<text>The cat.")")), "<text>The cat."},
        {"an empty object", ScriptedReply::json(200, "{}"),
         QStringLiteral("failure: The data couldn\u2019t be read because it is missing.")},
        {"not JSON", ScriptedReply::json(200, "<html>busy</html>"), unreadable},
        {"terms of service at byte 100", forbidden(100, "Terms Of Service"),
         QStringLiteral("failure: This model is not available in your region; choose another model (Settings: "
                        "switch on Developer Mode, the last row of the sidebar, then open Polish)")},
        {"terms of service at byte 310", forbidden(310, "Terms Of Service"),
         "failure: OpenRouter error 403: " + QString(300, '.')},
        {"terms of service in lower case", forbidden(100, "terms of service"),
         "failure: OpenRouter error 403: " + QString(100, '.') + "terms of service" + QString(184, '.')},
        {"server error with a long body", ScriptedReply::json(500, page),
         "failure: OpenRouter error 500: " + QString(300, 'p')},
        {"created is no success", ScriptedReply::json(201, completion(R"("The cat.")")),
         "failure: OpenRouter error 201: " + QString::fromUtf8(completion(R"("The cat.")"))},
        {"rejected key", ScriptedReply::json(401, R"({"error":{"message":"No auth"}})"),
         "failure: OpenRouter rejected the API key"},
        {"too many requests", ScriptedReply::json(429, R"({"error":"slow down"})"),
         R"(failure: OpenRouter error 429: {"error":"slow down"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answerTo(c.reply), c.expected);
    }
}

TEST_F(OpenRouterTest, NoAnswerIsANetworkError) {
    QTcpServer closed;
    // Port 0 lets the system choose a free port. The number has to be read while the server still
    // listens; closing it afterwards leaves an address that refuses connections.
    closed.listen(QHostAddress::LocalHost, 0);
    OpenRouter unreachable(session, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())));
    closed.close();
    std::optional<OpenRouter::Outcome> refused;
    CallHandle call = unreachable.polish("x", "k", "m", "p", [&](auto r) { refused = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.has_value(); }, 5000));
    EXPECT_EQ(textOf(*refused), "failure: Network error: Could not connect to the server.");

    ScriptedReply stall;
    stall.stall = true;
    server.queueReply(stall);
    std::optional<OpenRouter::Outcome> stalled;
    CallHandle waiting = client.polish("x", "k", "m", "p", [&](auto r) { stalled = r; });
    // Waits until the request has arrived before moving the clock, so that the time-out is running
    // when the time passes. The count is 1 because the refused call went to another address.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    // Moves the scheduler's clock by the whole time-out at once; no real time has to pass.
    scheduler.advance(OpenRouter::requestTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.has_value(); }, 5000));
    EXPECT_EQ(textOf(*stalled), "failure: Network error: The request timed out.");
}

TEST_F(OpenRouterTest, AnOversizedAnswerIsANetworkError) {
    // The reply is well-formed and has status 200, so its size of 5 MiB is the only reason for it
    // to fail.
    server.queueReply(ScriptedReply::json(200, completion(QByteArray(5 * 1024 * 1024, 'a'))));
    std::optional<OpenRouter::Outcome> flooded;
    CallHandle call = client.polish("x", "k", "m", "p", [&](auto r) { flooded = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooded.has_value(); }, 5000));
    EXPECT_EQ(textOf(*flooded), "failure: Network error: The service sent an answer that is too large");
}

TEST_F(OpenRouterTest, TheModelListIsSortedWithoutBatchVariantsAndAskedWithoutTheKey) {
    // Sent out of order and with one ":batch" id, so the expected "a/w", "a/x" shows both the
    // sorting and the filtering. Two entries have no name, which must not matter.
    server.setReply(ScriptedReply::json(200, R"({"data":[{"id":"a/x","name":"X"},{"id":"b/y:batch"},{"id":"a/w"}]})"));
    std::optional<OpenRouter::ModelsOutcome> models;
    CallHandle call = client.fetchModels([&](OpenRouter::ModelsOutcome r) { models = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return models.has_value(); }, 5000));
    ASSERT_TRUE(models->ok()) << models->failure().message.toStdString();
    EXPECT_EQ(models->value(), (QStringList{"a/w", "a/x"}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/api/v1/models");
    // header() gives an empty optional for a header that was not sent, so the check tells a
    // missing header from an empty one.
    EXPECT_FALSE(server.requests()[0].header("Authorization").has_value());

    // An error page fails as a list that does not decode; a quiet server times out after a minute.
    server.queueReply(ScriptedReply::json(502, "<html>bad gateway</html>"));
    models.reset();
    call = client.fetchModels([&](OpenRouter::ModelsOutcome r) { models = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return models.has_value(); }, 5000));
    EXPECT_EQ(textOf(*models),
              QStringLiteral("failure: The data couldn\u2019t be read because it isn\u2019t in the correct format."));

    ScriptedReply stall;
    stall.stall = true;
    server.queueReply(stall);
    // Cleared before each new call; otherwise the wait would end at once on the previous outcome.
    models.reset();
    call = client.fetchModels([&](OpenRouter::ModelsOutcome r) { models = std::move(r); });
    // The third request is the stalled one, after the good list and the error page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, 5000));
    // The time-outs run on the scheduler: whatever is due has run when advance() returns.
    scheduler.advance(OpenRouter::requestTimeout);
    EXPECT_FALSE(models.has_value()) << "the model list waits longer than a polish";
    // Adds just the remainder, so that the clock stands at modelsTimeout in total since the
    // request.
    scheduler.advance(OpenRouter::modelsTimeout - OpenRouter::requestTimeout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return models.has_value(); }, 5000));
    // The model list reports the transport's words alone, while a polish puts "Network error: "
    // before them.
    EXPECT_EQ(textOf(*models), "failure: The request timed out.");
}

// The reply is of no interest here: a HEAD request fetches no body, and the test waits only for
// its arrival at the server.
TEST_F(OpenRouterTest, TheWarmUpAsksForTheModelListWithoutTheKey) {
    client.preconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 5000));
    EXPECT_EQ(server.requests()[0].method, "HEAD");
    EXPECT_EQ(server.requests()[0].target, "/api/v1/models");
    EXPECT_FALSE(server.requests()[0].header("Authorization").has_value());
}

// The router over a private credentials file, with the cloud endpoint and the chat service on two fakes.
class VeltoCloudAITest : public ::testing::Test {
protected:
    // Replaces the whole credentials file that the keychain reads. A test can call it again to
    // change the keys under a router that already exists.
    void storeKeys(const QByteArray& json) const { home.write(".config/velto/credentials.json", json); }
    // Takes the router as a parameter because some tests build their own, for example one with an
    // address that refuses connections.
    PolishService::Outcome polish(VeltoCloudAI& router, const QString& text, const QString& app,
                                  const PolishConfig& config = {}) {
        std::optional<PolishService::Outcome> result;
        CallHandle call = router.polish(text, app, config, [&](PolishService::Outcome r) { result = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
        return result.value_or(QStringLiteral("(no outcome)"));
    }
    QString cloudAnswerTo(const ScriptedReply& reply) {
        cloud.queueReply(reply);
        return textOf(polish(router, "text", "com.example"));
    }

    // Stands first so that the temporary home is in place when Keychain::defaultPath() is
    // evaluated for the keychain below.
    test::TempHome home;
    test::FakeSystemKeychain legacy;
    Keychain keychain{Keychain::defaultPath(), legacy};
    test::ManualScheduler scheduler;
    HttpSession session{scheduler};
    FakeHttpServer cloud;
    FakeHttpServer openRouter;
    VeltoCloudAI router{session, keychain, cloud.origin(), openRouter.origin()};
};

TEST_F(VeltoCloudAITest, TheCloudRequestCarriesTheCredentialTheClientAndTheApplication) {
    storeKeys(R"({"velto-cloud":"cloud-token","openrouter":"sk-or"})");
    cloud.setReply(ScriptedReply::json(200, R"({"success":true,"text":"  The cat.\n"})"));
    EXPECT_EQ(router.route(), PolishService::Route::cloud);
    // The cloud's text is passed on with its spaces and line break, unlike a chat completion,
    // which is trimmed.
    EXPECT_EQ(textOf(polish(router, " teh cat ", "org.gnome.Terminal")), "  The cat.\n");
    EXPECT_EQ(textOf(polish(router, "x", "")), "  The cat.\n");

    ASSERT_EQ(cloud.requests().size(), 2u);
    EXPECT_TRUE(openRouter.requests().empty()) << "with both keys only the cloud is asked";
    const test::RecordedRequest& request = cloud.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/ai-proxy");
    const QByteArrayList names = headerNames(request);
    const auto type = names.indexOf("Content-Type");
    // The three headers must follow each other directly. The index of the first is checked on its
    // own because a missing name gives -1.
    EXPECT_TRUE(type >= 0 && names.indexOf("X-Client") == type + 1 && names.indexOf("Authorization") == type + 2)
        << request.raw.toStdString();
    EXPECT_EQ(request.header("X-Client"), "VELTO-LNX");
    EXPECT_EQ(request.header("Authorization"), "Bearer cloud-token");
    // Compares the whole object, so a member added to the request would fail here as well as a
    // missing or changed one.
    EXPECT_EQ(bodyOf(request), (nlohmann::json{{"text", " teh cat "}, {"app", "org.gnome.Terminal"}, {"action", "polish"}}));
    // An unknown application is sent as an empty string. Were the member left out, the lookup
    // would give null, which is not equal to "".
    EXPECT_EQ(bodyOf(cloud.requests()[1])["app"], "");
}

// A text on status 200 counts, whatever `success` says, as long as it is not empty. Otherwise the
// server's own `error` string is shown, and without a readable one the HTTP status. An `error` of
// 5 makes the whole answer unreadable, so even the valid text beside it is dropped.
TEST_F(VeltoCloudAITest, CloudRepliesBecomeTextOrMessages) {
    storeKeys(R"({"velto-cloud":"cloud-token"})");
    struct Case {
        const char* name;
        ScriptedReply reply;
        QString expected;
    };
    const Case cases[] = {
        {"text returned exactly", ScriptedReply::json(200, R"({"success":true,"text":" The cat.\n"})"), " The cat.\n"},
        {"success false with a text still counts", ScriptedReply::json(200, R"({"success":false,"text":"ok"})"), "ok"},
        {"success false with an error", ScriptedReply::json(200, R"({"success":false,"error":"quota exceeded"})"),
         "failure: Cloud AI error: quota exceeded"},
        {"empty text", ScriptedReply::json(200, R"({"text":""})"), "failure: Cloud AI returned empty output"},
        {"error with a status", ScriptedReply::json(429, R"({"error":"Too many requests"})"),
         "failure: Cloud AI error: Too many requests"},
        {"a page instead of JSON", ScriptedReply::json(502, "<html>Bad gateway</html>"),
         "failure: Cloud AI error: HTTP 502"},
        {"not JSON with 200", ScriptedReply::json(200, "plain"), "failure: Cloud AI error: HTTP 200"},
        {"text on another status is no success", ScriptedReply::json(500, R"({"text":"x"})"),
         "failure: Cloud AI error: HTTP 500"},
        {"a member of the wrong type spoils the answer", ScriptedReply::json(200, R"({"text":"x","error":5})"),
         "failure: Cloud AI error: HTTP 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cloudAnswerTo(c.reply), c.expected);
    }

    // A transfer failure shows the transport's own text.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    VeltoCloudAI unreachable(session, keychain, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort())),
                             openRouter.origin());
    closed.close();
    // No "Network error: " stands before the message here, in contrast to the same failure in the
    // chat client.
    EXPECT_EQ(textOf(polish(unreachable, "x", "")), "failure: Could not connect to the server.");
}

// The cloud needs both its key and an endpoint, and goes first when it has them. Without either,
// the OpenRouter key decides, and with neither usable there is no route at all.
TEST_F(VeltoCloudAITest, TheRouteFollowsTheStoredKeys) {
    openRouter.setReply(ScriptedReply::json(200, completion(R"("Polished.")")));
    struct Case {
        const char* name;
        QByteArray credentials;
        bool cloudEndpoint;
        std::optional<PolishService::Route> route;
    };
    const Case cases[] = {
        {"both keys", R"({"velto-cloud":"c","openrouter":"k"})", true, PolishService::Route::cloud},
        {"OpenRouter key only", R"({"openrouter":"k"})", true, PolishService::Route::openRouter},
        {"a cloud key without an endpoint", R"({"velto-cloud":"c","openrouter":"k"})", false,
         PolishService::Route::openRouter},
        {"a cloud key alone without an endpoint", R"({"velto-cloud":"c"})", false, std::nullopt},
        {"no key", R"({})", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeKeys(c.credentials);
        // An empty URL stands for a build without a cloud endpoint. In that case the stored cloud
        // key has no effect on the route.
        VeltoCloudAI candidate(session, keychain, c.cloudEndpoint ? cloud.origin() : QUrl(), openRouter.origin());
        EXPECT_EQ(candidate.route(), c.route);
    }

    // No route: nothing goes out.
    storeKeys("{}");
    // The fixture's router was built before any of these keys were written, so the answer shows
    // that it reads the credentials when it is asked.
    EXPECT_EQ(textOf(polish(router, "x", "")),
              QStringLiteral("failure: No polish service: add an OpenRouter API key (Settings: switch on "
                             "Developer Mode, the last row of the sidebar, then open Polish)"));
    // Also covers the loop above: asking a router for its route sends no request.
    EXPECT_TRUE(cloud.requests().empty());
    EXPECT_TRUE(openRouter.requests().empty());

    // The OpenRouter key alone: the configured model, the built-in prompt for an empty one, and a prompt of
    // spaces sent as it is.
    storeKeys(R"({"openrouter":"sk-or"})");
    // The prompt is left empty for the first call, which must bring in the built-in one. Three
    // spaces are not empty, so the second call sends them unchanged.
    PolishConfig config;
    config.model = "a/model";
    EXPECT_EQ(textOf(polish(router, "teh", "app", config)), "Polished.");
    config.prompt = "   ";
    EXPECT_EQ(textOf(polish(router, "teh", "app", config)), "Polished.");
    // Both replies read "Polished.", so the recorded requests are what tells the two calls apart.
    ASSERT_EQ(openRouter.requests().size(), 2u);
    EXPECT_EQ(openRouter.requests()[0].header("Authorization"), "Bearer sk-or");
    EXPECT_EQ(bodyOf(openRouter.requests()[0])["model"], "a/model");
    EXPECT_EQ(bodyOf(openRouter.requests()[0])["messages"][0]["content"], OpenRouter::defaultPrompt.toStdString());
    EXPECT_EQ(bodyOf(openRouter.requests()[1])["messages"][0]["content"], "   ");
    EXPECT_TRUE(cloud.requests().empty());

    // A failure of the chosen route is its own: nothing falls back.
    storeKeys(R"({"velto-cloud":"c","openrouter":"sk-or"})");
    cloud.queueReply(ScriptedReply::json(500, "{}"));
    EXPECT_EQ(textOf(polish(router, "x", "")), "failure: Cloud AI error: HTTP 500");
    // Still the two requests from before: although an OpenRouter key is stored, the cloud's error
    // 500 is reported and not retried there.
    EXPECT_EQ(openRouter.requests().size(), 2u);
}

} // namespace
} // namespace velto
