#pragma once

#include "base/json_fields.h"
#include "base/result.h"
#include "velto/cloud/http_session.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>
#include <variant>

namespace velto {

// Why a service's answer did not decode into the values a client reads from it. The services' clients share
// the two texts, so they live here.
struct DecodingError {
    enum class Kind {
        // A required member is absent or null.
        missing,
        // The body is not JSON, or a value has another type than expected.
        wrongFormat,
    };

    Kind kind = Kind::wrongFormat;

    QString description() const;
};

// The JSON document of an answer's body; a body that is not one JSON document is in the wrong format.
std::variant<Json, DecodingError> parseReplyJson(const QByteArray& body);

// Reads the members of one JSON object by fixed types, as the clients' answers are defined: a required
// member that is absent or null is missing, a member of another type is in the wrong format, and members
// nobody reads are ignored. The first failure is kept; later reads then give empty values.
class JsonReplyReader final {
public:
    // A value that is not an object is in the wrong format.
    explicit JsonReplyReader(const Json& value);

    QString string(std::string_view key);
    // The member itself, to read further; a null value after a failure.
    const Json& array(std::string_view key);
    const Json& object(std::string_view key);
    // Absent or null gives nothing.
    std::optional<QString> optionalString(std::string_view key);
    std::optional<bool> optionalBool(std::string_view key);

    // The first failure; nothing when every read so far succeeded.
    const std::optional<DecodingError>& error() const { return error_; }

private:
    // The member when present with the expected type; otherwise nullptr, noting a failure unless it is absent
    // or null and optional.
    const Json* member(std::string_view key, Json::value_t type, bool required);

    const Json* object_ = nullptr;
    std::optional<DecodingError> error_;
};

// Why the client of a service that the user's own API key opens gives no value; the failure's message is the
// user-facing text. "<service>" is the service's name, such as "ElevenLabs".
enum class ServiceFailureKind {
    // An answer with another status than 200 or 401: "<service> error <status>: <start of the body>".
    http,
    // No answer: "Network error: <the transport failure's text>".
    network,
    // No key is stored: "No <service> API key". The callers check for a key and report this themselves; the
    // clients never do.
    missingKey,
    // The service answered 401: "<service> rejected the API key".
    invalidKey,
    // A 200 answer without the expected JSON: the decoding failure's text.
    unreadableAnswer,
    // The chat service's answer holds no text: "The model returned no text".
    empty,
    // The chat service answered 403 naming its terms of service: the model is not offered where the user is.
    unavailableHere,
};

using ServiceFailure = Failure<ServiceFailureKind>;

// The JSON document of a 200 answer from `service`, or the failure that every such client reports for the
// answer: none (network), 401 (invalidKey), another status (http), or a body that is not JSON
// (unreadableAnswer).
Result<Json, ServiceFailureKind> decodeServiceReply(const HttpOutcome& outcome, const QString& service);
// An answer whose JSON lacks what the client reads from it.
ServiceFailure unreadableAnswer(const DecodingError& error);
ServiceFailure missingKeyFailure(const QString& service);

} // namespace velto
