#include "velto/cloud/reply_decoding.h"

namespace velto {
namespace {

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
    if (found == object_->end() || found->is_null()) {
        if (required)
            error_ = DecodingError{DecodingError::Kind::missing};
        return nullptr;
    }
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

} // namespace velto
