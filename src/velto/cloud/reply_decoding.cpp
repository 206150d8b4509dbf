/*
 * Turns a service's HTTP outcome into JSON, and JSON into typed values, with each failure given as
 * a value instead of thrown. decodeServiceReply() goes first: it sorts transport failures and
 * statuses before it parses the body. A JsonReplyReader then takes the document and fetches
 * members through member(), which keeps the first failure in error_. Callers read what they need
 * and check error() afterwards, since a failed read looks like an empty value.
 */
#include "velto/cloud/reply_decoding.h"

namespace velto {
namespace {

// Static, so the reference that array() and object() return after a failure stays valid. Passing
// it to another JsonReplyReader gives wrongFormat there, as null is not an object.
const Json& nullJson() {
    static const Json value;
    return value;
}

} // namespace

QString DecodingError::description() const {
    return kind == Kind::missing
               ? QStringLiteral("The data couldn\u2019t be read because it is missing.")
               : QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
}

std::variant<Json, DecodingError> parseReplyJson(const QByteArray& body) {
    JsonParseResult parsed = parseJson(body);
    if (!parsed.ok())
        return DecodingError{DecodingError::Kind::wrongFormat};
    return std::move(parsed.value);
}

// Keeps a pointer to `value`, not a copy, so the document must outlive the reader and the
// references taken from it. Exactly one of object_ and error_ is set here, which lets member()
// dereference object_ once error_ is ruled out.
JsonReplyReader::JsonReplyReader(const Json& value) {
    if (value.is_object())
        object_ = &value;
    else
        error_ = DecodingError{DecodingError::Kind::wrongFormat};
}

const Json* JsonReplyReader::member(std::string_view key, Json::value_t type, bool required) {
    if (error_)
        return nullptr;
    const auto found = object_->find(key);
    // Null is tested before the type, so an optional member sent as null counts as absent and not
    // as wrongFormat.
    if (found == object_->end() || found->is_null()) {
        if (required)
            error_ = DecodingError{DecodingError::Kind::missing};
        return nullptr;
    }
    // Nothing is converted: string() on {"text": 5} records wrongFormat, and so does
    // optionalString().
    if (found->type() != type) {
        error_ = DecodingError{DecodingError::Kind::wrongFormat};
        return nullptr;
    }
    return &*found;
}

QString JsonReplyReader::string(std::string_view key) {
    const Json* value = member(key, Json::value_t::string, true);
    return value ? QString::fromStdString(value->get_ref<const std::string&>()) : QString();
}

const Json& JsonReplyReader::array(std::string_view key) {
    const Json* value = member(key, Json::value_t::array, true);
    return value ? *value : nullJson();
}

const Json& JsonReplyReader::object(std::string_view key) {
    const Json* value = member(key, Json::value_t::object, true);
    return value ? *value : nullJson();
}

// An empty result can also mean a wrong type or an earlier failure; only error() tells these from
// an absent member.
std::optional<QString> JsonReplyReader::optionalString(std::string_view key) {
    const Json* value = member(key, Json::value_t::string, false);
    if (!value)
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<bool> JsonReplyReader::optionalBool(std::string_view key) {
    const Json* value = member(key, Json::value_t::boolean, false);
    if (!value)
        return std::nullopt;
    return value->get<bool>();
}

Result<Json, ServiceFailureKind> decodeServiceReply(const HttpOutcome& outcome, const QString& service) {
    using Kind = ServiceFailureKind;
    if (const auto* error = std::get_if<TransportError>(&outcome))
        return ServiceFailure{Kind::network, QStringLiteral("Network error: ") + error->description()};
    const auto& reply = std::get<HttpReply>(outcome);
    if (reply.status == 401)
        return ServiceFailure{Kind::invalidKey, service + QStringLiteral(" rejected the API key")};
    // Other 2xx statuses count as failures too: a 204 ends here, before its body is parsed.
    if (reply.status != 200)
        return ServiceFailure{Kind::http, service + QStringLiteral(" error ") +
                                              QString::number(reply.status) + QStringLiteral(": ") +
                                              bodyExcerpt(reply.body)};
    auto document = parseReplyJson(reply.body);
    if (const auto* error = std::get_if<DecodingError>(&document))
        return unreadableAnswer(*error);
    return std::get<Json>(std::move(document));
}

ServiceFailure unreadableAnswer(const DecodingError& error) {
    return {ServiceFailureKind::unreadableAnswer, error.description()};
}

ServiceFailure missingKeyFailure(const QString& service) {
    return {ServiceFailureKind::missingKey, QStringLiteral("No ") + service + QStringLiteral(" API key")};
}

} // namespace velto
