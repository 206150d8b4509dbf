#pragma once

#include "base/json_fields.h"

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

} // namespace velto
