/*
 * Runs literal reply bodies and HTTP outcomes through the decoding functions and compares the
 * values or the failure texts that come out. A body is first parsed, which gives either JSON or a
 * decoding error; a reader then takes typed members from the JSON and holds an error for the
 * caller to look at. The last test covers the step above this, where status, transport failure and
 * body become one result.
 */
#include "velto/cloud/reply_decoding.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

const QString missing = QStringLiteral("The data couldn\u2019t be read because it is missing.");
const QString wrongFormat = QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");

// The text of a required "text" and an optional "note" and "done" read from `body`, or the failure's text.
QString readReply(const QByteArray& body) {
    // Holds either the parsed JSON or an error; text that is not JSON, such as an empty body, ends
    // here.
    const auto document = parseReplyJson(body);
    if (const auto* error = std::get_if<DecodingError>(&document))
        return error->description();
    // The three reads run without a check between them, since the reader keeps the failure. It
    // must be asked for its error before the values are used.
    JsonReplyReader reader(std::get<Json>(document));
    const QString text = reader.string("text");
    const std::optional<QString> note = reader.optionalString("note");
    const std::optional<bool> done = reader.optionalBool("done");
    if (reader.error())
        return reader.error()->description();
    // "-" stands for an absent optional member, so an empty text with neither option gives "|-|-".
    return text + "|" + note.value_or("-") + "|" + (done ? (*done ? "true" : "false") : "-");
}

TEST(ReplyDecoding, ReadsMembersByTheirTypes) {
    struct Case {
        const char* name;
        QByteArray body;
        QString expected;
    };
    // Null counts as absent: a required member then fails as missing, an optional one is simply
    // not there. A value of another type fails as a wrong format in both cases.
    const Case cases[] = {
        {"all present", R"({"text":" a ","note":"n","done":true,"other":[1]})", " a |n|true"},
        {"optional members absent or null", R"({"text":"","note":null})", "|-|-"},
        {"required member absent", R"({"note":"n"})", missing},
        {"required member null", R"({"text":null})", missing},
        {"required member of another type", R"({"text":5})", wrongFormat},
        {"optional member of another type", R"({"text":"a","done":"yes"})", wrongFormat},
        {"not JSON", "<html>busy</html>", wrongFormat},
        {"empty body", "", wrongFormat},
        {"not an object", R"(["text"])", wrongFormat},
        {"an empty object", "{}", missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readReply(c.body), c.expected);
    }
}

TEST(ReplyDecoding, NestedValuesAreReadWithReadersOfTheirOwn) {
    const auto document = parseReplyJson(R"({"choices":[{"message":{"content":"x"}}]})");
    JsonReplyReader reply(std::get<Json>(document));
    const Json& choices = reply.array("choices");
    ASSERT_FALSE(reply.error());
    ASSERT_EQ(choices.size(), 1u);
    JsonReplyReader choice(choices[0]);
    JsonReplyReader message(choice.object("message"));
    EXPECT_EQ(message.optionalString("content"), "x");

    const auto other = parseReplyJson(R"({"choices":{}})");
    JsonReplyReader wrong(std::get<Json>(other));
    // A member of the wrong type yields a null value and leaves the error in the reader.
    EXPECT_TRUE(wrong.array("choices").is_null());
    EXPECT_EQ(wrong.error()->description(), wrongFormat);
}

TEST(ReplyDecoding, AKeyedServiceAnswerIsItsJsonOrTheFailureEveryClientReports) {
    struct Case {
        const char* name;
        HttpOutcome outcome;
        // The failure's kind and message, or the JSON's text.
        std::optional<ServiceFailureKind> kind;
        QString expected;
    };
    // Longer than the 300 bytes that the failure message quotes, so the case for status 503 also
    // checks the cut.
    const QByteArray page(400, 'p');
    // The rejected key comes with valid JSON, which shows that the status decides before the body
    // is considered.
    const Case cases[] = {
        {"no answer", TransportError{TransportError::Kind::connectionLost}, ServiceFailureKind::network,
         "Network error: The network connection was lost."},
        {"rejected key", HttpReply{401, R"({"text":"hi"})"}, ServiceFailureKind::invalidKey,
         "Speechy rejected the API key"},
        {"another status", HttpReply{503, page}, ServiceFailureKind::http,
         "Speechy error 503: " + QString(300, 'p')},
        {"not JSON", HttpReply{200, "<html>"}, ServiceFailureKind::unreadableAnswer, wrongFormat},
        {"JSON", HttpReply{200, R"({"text":"hi"})"}, std::nullopt, R"({"text":"hi"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeServiceReply(c.outcome, QStringLiteral("Speechy"));
        // A case without a kind is one that must succeed.
        if (c.kind) {
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.failure().kind, *c.kind);
            EXPECT_EQ(decoded.failure().message, c.expected);
        } else {
            ASSERT_TRUE(decoded);
            // dump() writes JSON without added spaces, so this body comes back exactly as it was
            // sent.
            EXPECT_EQ(QString::fromStdString(decoded.value().dump()), c.expected);
        }
    }
}

} // namespace
} // namespace velto
