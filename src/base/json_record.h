#pragma once

#include "base/json_fields.h"
#include "base/text_compare.h"

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

namespace velto {

// What the encoder writes for an optional field that holds nothing.
enum class WhenEmpty { omitKey, writeNull };

// One field of a plain value record: its JSON key and where it lives in the record.
template <typename Record, typename T> struct JsonField {
    std::string_view key;
    T Record::*member;
    WhenEmpty whenEmpty = WhenEmpty::omitKey;
};

// A record lists its fields once, in declaration order, in a function found by argument-dependent look-up,
// `constexpr auto jsonFields(const Record*)`, that returns a tuple of JsonField{"key", &Record::member}.
// Decoding, encoding and equality are then made from that list, so no field can be left out of one of them.
template <typename Record> constexpr auto fieldsOf() {
    return jsonFields(static_cast<const Record*>(nullptr));
}

// Value equality as the configuration defines it: text by canonical equivalence, maps as sets of pairs,
// lists element by element, optionals equal when both are empty or both hold equal values.
inline bool sameValue(const QString& a, const QString& b) {
    return sameText(a, b);
}
template <typename T> bool sameValue(const T& a, const T& b);
template <typename T> bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
    return a.has_value() == b.has_value() && (!a || sameValue(*a, *b));
}
template <typename T> bool sameValue(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index)
        if (!sameValue(a[index], b[index]))
            return false;
    return true;
}
template <typename T> bool sameValue(const std::map<QString, T>& a, const std::map<QString, T>& b) {
    return sameTextMap(a, b, [](const T& x, const T& y) { return sameValue(x, y); });
}
template <typename T> bool sameValue(const T& a, const T& b) {
    return a == b;
}

// Every field decoded by JsonObjectReader's rules: absent or null keeps the default, a wrong kind fails.
template <typename Record> JsonError decodeFields(const Json& value, Record& out, const QString& path) {
    JsonObjectReader reader(value, path);
    std::apply([&](const auto&... field) { (reader.read(field.key, out.*field.member), ...); },
               fieldsOf<Record>());
    return reader.error();
}

// Every field under its key; an empty optional as its WhenEmpty says.
template <typename Record> Json encodeFields(const Record& record) {
    Json object = Json::object();
    auto put = [&](const auto& field) {
        const auto& value = record.*field.member;
        if constexpr (requires { value.has_value(); }) {
            if (value)
                object[std::string(field.key)] = encodeJson(*value);
            else if (field.whenEmpty == WhenEmpty::writeNull)
                object[std::string(field.key)] = nullptr;
        } else {
            object[std::string(field.key)] = encodeJson(value);
        }
    };
    std::apply([&](const auto&... field) { (put(field), ...); }, fieldsOf<Record>());
    return object;
}

// A record with a field list decodes and encodes field by field unless it declares its own decodeJson and
// encodeJson, which overload resolution prefers to these templates.
template <typename Record>
requires requires {
    jsonFields(static_cast<const Record*>(nullptr));
}
JsonError decodeJson(const Json& value, Record& out, const QString& path) {
    return decodeFields(value, out, path);
}

template <typename Record>
requires requires {
    jsonFields(static_cast<const Record*>(nullptr));
}
Json encodeJson(const Record& record) {
    return encodeFields(record);
}

// Field-by-field equality with sameValue.
template <typename Record> bool sameFields(const Record& a, const Record& b) {
    return std::apply(
        [&](const auto&... field) { return (sameValue(a.*field.member, b.*field.member) && ...); },
        fieldsOf<Record>());
}

} // namespace velto
