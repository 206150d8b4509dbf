#pragma once

#include "base/enum_cases.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <vector>

namespace velto {

// A JSON value. Objects keep their keys sorted by byte, which for UTF-8 is code-point order, so a document
// is always written with sorted keys.
using Json = nlohmann::json;

// Nothing when a value decoded; otherwise why not, starting with the dotted path of the offending value
// ("keys.tapMaxMs: expected a whole number").
using JsonError = std::optional<QString>;

// The outcome of parsing one JSON document.
struct JsonParseResult {
    Json value;
    // Empty on success; otherwise the parser's description, with line and column.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Parses `bytes` as exactly one JSON document (UTF-8, no comments, nothing after it).
JsonParseResult parseJson(const QByteArray& bytes);

// Pretty-printed form with two-space indentation and sorted keys, ending with a newline.
QByteArray formatJson(const Json& value);

// "parent.key", or "key" at the top level.
QString jsonChildPath(const QString& parent, std::string_view key);

// Strict decoders for the kinds of value that records store. They never convert between kinds: a Bool must
// be true or false, a whole number may not have a fraction or leave its range, a float must be finite in
// its own precision. On failure `out` may hold part of the value; callers drop the whole document.
JsonError decodeJson(const Json& value, bool& out, const QString& path);
JsonError decodeJson(const Json& value, qint64& out, const QString& path);
JsonError decodeJson(const Json& value, quint32& out, const QString& path);
JsonError decodeJson(const Json& value, float& out, const QString& path);
JsonError decodeJson(const Json& value, double& out, const QString& path);
JsonError decodeJson(const Json& value, QString& out, const QString& path);

JsonError jsonKindError(const QString& path, const char* expected);

template <CaseNamed E> JsonError decodeJson(const Json& value, E& out, const QString& path) {
    if (!value.is_string())
        return jsonKindError(path, "a string");
    const std::optional<E> decoded =
        enumFromRawName<E>(std::string_view(value.get_ref<const std::string&>()));
    if (!decoded)
        return QStringLiteral("%1: unknown value \"%2\"")
            .arg(path, QString::fromStdString(value.get<std::string>()));
    out = *decoded;
    return std::nullopt;
}

template <typename T> JsonError decodeJson(const Json& value, std::vector<T>& out, const QString& path) {
    if (!value.is_array())
        return jsonKindError(path, "an array");
    std::vector<T> decoded;
    decoded.reserve(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
        T element{};
        if (JsonError error = decodeJson(value[index], element, path + QStringLiteral("[%1]").arg(index)))
            return error;
        decoded.push_back(std::move(element));
    }
    out = std::move(decoded);
    return std::nullopt;
}

template <typename T>
JsonError decodeJson(const Json& value, std::map<QString, T>& out, const QString& path) {
    if (!value.is_object())
        return jsonKindError(path, "an object");
    std::map<QString, T> decoded;
    for (const auto& [key, element] : value.items()) {
        T entry{};
        if (JsonError error = decodeJson(element, entry, jsonChildPath(path, key)))
            return error;
        decoded.emplace(QString::fromStdString(key), std::move(entry));
    }
    out = std::move(decoded);
    return std::nullopt;
}

// Encoders matching the decoders. A float is written in the shortest form that reads back as the same
// float (0.1f is written 0.1, not 0.10000000149011612).
Json encodeJson(bool value);
Json encodeJson(qint64 value);
Json encodeJson(quint32 value);
Json encodeJson(float value);
Json encodeJson(double value);
Json encodeJson(const QString& value);

template <CaseNamed E> Json encodeJson(E value) {
    return Json(std::string(rawNameView(value)));
}

template <typename T> Json encodeJson(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values)
        array.push_back(encodeJson(value));
    return array;
}

template <typename T> Json encodeJson(const std::map<QString, T>& values) {
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[key.toStdString()] = encodeJson(value);
    return object;
}

// Reads the fields of one JSON object into a record, tolerantly for absent keys and strictly for values: a
// key that is absent or holds null keeps the field's current value (its default), and the first value of
// the wrong kind ends the reading and becomes the error. Keys the record does not read are ignored.
class JsonObjectReader final {
public:
    // Fails at once unless `value` is an object; `path` names the object in error messages ("" at the top).
    JsonObjectReader(const Json& value, QString path);

    template <typename T> void read(std::string_view key, T& field) {
        if (const Json* value = present(key))
            error_ = decodeJson(*value, field, jsonChildPath(path_, key));
    }

    // An optional field: an absent key keeps the field, null makes it hold nothing, a value is decoded.
    template <typename T> void read(std::string_view key, std::optional<T>& field) {
        if (error_)
            return;
        const Json* value = find(key);
        if (value == nullptr)
            return;
        if (value->is_null()) {
            field.reset();
            return;
        }
        T decoded{};
        error_ = decodeJson(*value, decoded, jsonChildPath(path_, key));
        if (!error_)
            field = std::move(decoded);
    }

    // A field that must be present and not null.
    template <typename T> void require(std::string_view key, T& field) {
        if (error_)
            return;
        if (present(key) == nullptr)
            fail(key, QStringLiteral("missing"));
        else
            read(key, field);
    }

    // The value under `key`, or nothing when the key is absent (a null value is returned as is).
    const Json* find(std::string_view key) const;
    // The value under `key` when it is there and not null, and no error has happened yet.
    const Json* present(std::string_view key) const;
    // Records an error about the value under `key` unless an earlier one is kept.
    void fail(std::string_view key, const QString& message);

    const QString& path() const { return path_; }
    const JsonError& error() const { return error_; }

private:
    const Json& value_;
    QString path_;
    JsonError error_;
};

} // namespace velto
