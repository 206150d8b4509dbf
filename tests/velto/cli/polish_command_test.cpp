/*
 * Checks the polish command from its arguments to its printed text. The first test calls
 * parsePolishArguments alone. The others run the velto program in a private home against a local
 * chat service that gives a prepared answer and records the requests. A test therefore starts the
 * service with its answer and stores the key before the run, unless the lack of one of them is
 * what it checks, and looks at the request log afterwards.
 */
#include "velto/cli/polish_command.h"

#include "support/cloud/chat_completion.h"
#include "support/cloud/recorded_cloud_service.h"
#include "support/cloud/service_text_cases.h"
#include "support/run_velto.h"
#include "support/temp_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::runVelto;
using test::TempHome;

// A private home with the polish settings, and the fake chat service recording what it receives.
class PolishCommand : public ::testing::Test {
protected:
    // Written before a test body runs, so conf/model is the model of a run whose arguments name
    // none.
    PolishCommand() { home_.write(".config/velto/config.json", R"({"polish":{"model":"conf/model"}})"); }
    void startService(const QStringList& arguments) { service_.start(arguments); }
    // Kept out of the constructor so that a test can first run the command without a key.
    void storeKey() const { home_.write(".config/velto/credentials.json", R"({"openrouter":"or-key"})"); }
    QStringList requestLog() const { return service_.requestLog(); }
    // The JSON body of the first request.
    QJsonObject sentBody() const {
        // Requests are counted from 1. The body starts after the blank line that ends the HTTP
        // headers, hence the 4 bytes added for its two line ends.
        const QByteArray bytes = service_.request(1);
        return QJsonDocument::fromJson(bytes.mid(bytes.indexOf("\r\n\r\n") + 4)).object();
    }
    static QString userMessage(const QJsonObject& body) {
        return body["messages"].toArray()[1].toObject()["content"].toString();
    }

    TempHome home_;
    test::RecordedCloudService service_{"VELTO_OPENROUTER_URL"};
};

TEST(PolishArguments, ModelAndText) {
    struct Case {
        const char* name;
        QStringList arguments;
        // No text means that the parser must return no request at all, whatever the model.
        std::optional<QString> text;
        // Empty where the request leaves the choice of the model to the configuration.
        std::optional<QString> model;
    };
    // Only a --model with a word after it is an option, and only the first one. From "--model a/b
    // --model c/d" the first pair is taken out and the second stays as text. From "--model x"
    // nothing is left to polish, so there is no request.
    const Case cases[] = {
        {"words joined by single spaces", {"polish", "teh", "cat"}, "teh cat", std::nullopt},
        {"a model anywhere", {"polish", "teh", "--model", "m/x", "cat"}, "teh cat", "m/x"},
        {"only the first --model", {"polish", "--model", "a/b", "--model", "c/d"}, "--model c/d", "a/b"},
        {"a lone --model is text", {"polish", "--model"}, "--model", std::nullopt},
        {"a final --model is text", {"polish", "teh", "--model"}, "teh --model", std::nullopt},
        {"a model and no text", {"polish", "--model", "x"}, std::nullopt, std::nullopt},
        {"nothing", {"polish"}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PolishRequest> request = parsePolishArguments(c.arguments);
        // Once both agree, a missing request ends the case, and a present one guarantees that
        // c.text can be dereferenced below.
        ASSERT_EQ(request.has_value(), c.text.has_value());
        if (!request)
            continue;
        EXPECT_EQ(request->text, *c.text);
        EXPECT_EQ(request->model, c.model);
    }
}

TEST_F(PolishCommand, PrintsTheModelTheTimeAndThePolishedText) {
    startService({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
    storeKey();
    const test::VeltoRun run = runVelto({"polish", "--model", "m/x", "teh", "cat"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    // Anchored at both ends, so the <text> tags of the answer must be gone and nothing else may be
    // printed. Only the digits of the time are left open, as they vary.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^m/x \u00B7 \\d+ ms\\nThe cat\\n$"))
                    .match(QString::fromUtf8(run.out))
                    .hasMatch())
        << run.out.toStdString();
    // Stops the test here if no request came, since sentBody reads the first one.
    ASSERT_EQ(requestLog(), QStringList{"1 0 POST /api/v1/chat/completions"});
    const QJsonObject body = sentBody();
    EXPECT_EQ(body["model"].toString(), "m/x");
    EXPECT_EQ(userMessage(body), "<text>\nteh cat\n</text>");

    // A lone --model is the text, polished with the configured model.
    const test::VeltoRun lone = runVelto({"polish", "--model"});
    EXPECT_EQ(lone.exitCode, 0) << lone.out.toStdString();
    EXPECT_TRUE(lone.out.startsWith("conf/model \u00B7 ")) << lone.out.toStdString();
    // The log goes on over both runs: one request from each.
    ASSERT_EQ(requestLog().size(), 2);
}

TEST_F(PolishCommand, UsageAndFailuresPrintTheirTexts) {
    // Runs with neither a key nor a service: the usage error comes before either is needed, and
    // has its own exit code, 2 instead of 1.
    const test::VeltoRun usage = runVelto({"polish", "--model", "x"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.out, "Usage: velto polish [--model id] <text>\n");

    startService({"--body", test::chatCompletion("The cat")});
    // The service is already running, so the empty log below proves that the command stopped by
    // itself and not for want of a server.
    const test::VeltoRun noKey = runVelto({"polish", "teh", "cat"});
    EXPECT_EQ(noKey.exitCode, 1);
    EXPECT_EQ(noKey.out,
              "No OpenRouter API key (Settings: switch on Developer Mode, the last row of the sidebar, "
              "then open Polish)\n");
    EXPECT_TRUE(requestLog().isEmpty()) << "a missing key never reaches the network";

    storeKey();
    struct Case {
        const char* name;
        QStringList service;
        QByteArray printed;
    };
    // The window title case sends an escape and a bell character, and each must come out as a
    // question mark. Its literal is split after \x07 because a hex escape takes in all hex digits
    // that follow, and the d of "down" is one. The malformed body is valid JSON with a number
    // where the list of choices belongs.
    const Case cases[] = {
        {"401", {"--status", "401"}, "OpenRouter rejected the API key\n"},
        {"403 naming the terms",
         {"--status", "403", "--body", "Violation of Terms Of Service"},
         "This model is not available in your region; choose another model (Settings: switch on Developer "
         "Mode, the last row of the sidebar, then open Polish)\n"},
        {"429", {"--status", "429", "--body", "slow down"}, "OpenRouter error 429: slow down\n"},
        {"429 with a window title",
         {"--status", "429", "--body", "slow\x1b]0;owned\x07" "down"},
         "OpenRouter error 429: slow?]0;owned?down\n"},
        {"malformed",
         {"--body", "{\"choices\":3}"},
         "The data couldn\u2019t be read because it isn\u2019t in the correct format.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startService(c.service);
        const test::VeltoRun run = runVelto({"polish", "teh", "cat"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.printed);
    }
}

TEST_F(PolishCommand, TheServicesControlCharactersAreShownEscaped) {
    storeKey();
    for (const test::ServiceTextCase& c : test::serviceTextCases()) {
        SCOPED_TRACE(c.name);
        startService({"--body", test::chatCompletion(c.answer)});
        const test::VeltoRun piped = runVelto({"polish", "teh", "cat"});
        EXPECT_EQ(piped.exitCode, 0);
        // The time before " ms" varies, so only the end is compared. Including " ms\n" ties the
        // text to the start of the second line, so nothing can stand before it unnoticed.
        EXPECT_TRUE(piped.out.endsWith(" ms\n" + c.forPipe + "\n")) << piped.out.toStdString();
        const test::VeltoRun shown = test::runVeltoOnTerminal({"polish", "teh", "cat"});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(shown.out.endsWith(" ms\n" + c.onTerminal + "\n")) << shown.out.toStdString();
    }
}

} // namespace
} // namespace velto
