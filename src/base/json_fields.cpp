/*
 * Converts between JSON text, parsed values and typed fields. Parsing turns the library's
 * exceptions into an error text. Each decoder here checks the kind before it reads, sets `out`
 * only on success and otherwise returns a message that starts with the path; the two integer
 * decoders share one range check. JsonObjectReader keeps its first error, after which present()
 * yields nothing, so a record's fields can be read in a row and the error looked at once at the
 * end.
 */
#include "base/json_fields.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velto {
namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A whole number held by any of the three number kinds, as a double only when it has no exact integer form.
template <typename Integer>
JsonError decodeWholeNumber(const Json& value, Integer& out, const QString& path) {
    constexpr auto low = std::numeric_limits<Integer>::min();
    constexpr auto high = std::numeric_limits<Integer>::max();
    // Built only on failure: a valid number costs no text.
    const auto outOfRange = [&path] {
        return QStringLiteral("%1: number out of range %2 to %3").arg(path).arg(low).arg(high);
    };
    // is_number_integer() is also true for unsigned values, so this test must come first: read as
    // signed, 2^63 and above would turn negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(high))
            return outOfRange();
        out = static_cast<Integer>(number);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // The cast to unsigned is reached only by positive numbers. For quint32, -1 already fails
        // against the low bound 0, and 4294967296 fails against the high one.
        if (number < static_cast<std::int64_t>(low) ||
            (number > 0 && static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(high)))
            return outOfRange();
        out = static_cast<Integer>(number);
        return std::nullopt;
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 1e3 arrives as a float and decodes to 1000, while 1.5 is refused. Infinity equals its
        // own truncation, so it needs the isfinite() test.
        if (!std::isfinite(number) || std::trunc(number) != number)
            return QStringLiteral("%1: expected a whole number").arg(path);
        // 2^63 and 2^64 are exact doubles; anything from the upper bound's successor up is out of range.
        if (number < static_cast<double>(low) || number >= static_cast<double>(high) + 1.0)
            return outOfRange();
        out = static_cast<Integer>(number);
        return std::nullopt;
    }
    return jsonKindError(path, "a whole number");
}

} // namespace

JsonParseResult parseJson(const QByteArray& bytes) {
    JsonParseResult result;
    try {
        result.value = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " prefix; the rest names line and column.
        std::string_view text = error.what();
        if (const auto end = text.find("] "); text.starts_with('[') && end != std::string_view::npos)
            text.remove_prefix(end + 2);
        // The text belongs to the exception, so it is copied into the result before the handler
        // ends.
        result.error = fromView(text);
    }
    return result;
}

QByteArray formatJson(const Json& value) {
    // Invalid UTF-8 inside a string is written as U+FFFD; the library's default handler would
    // throw instead.
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return QByteArray::fromStdString(text);
}

QString jsonChildPath(const QString& parent, std::string_view key) {
    return parent.isEmpty() ? fromView(key) : parent + QLatin1Char('.') + fromView(key);
}

JsonError jsonKindError(const QString& path, const char* expected) {
    return QStringLiteral("%1: expected %2").arg(path, QString::fromLatin1(expected));
}

JsonError decodeJson(const Json& value, bool& out, const QString& path) {
    if (!value.is_boolean())
        return jsonKindError(path, "true or false");
    out = value.get<bool>();
    return std::nullopt;
}

JsonError decodeJson(const Json& value, qint64& out, const QString& path) {
    return decodeWholeNumber(value, out, path);
}

JsonError decodeJson(const Json& value, quint32& out, const QString& path) {
    return decodeWholeNumber(value, out, path);
}

JsonError decodeJson(const Json& value, float& out, const QString& path) {
    if (!value.is_number())
        return jsonKindError(path, "a number");
    // From half a step above the largest float on, the value would round to infinity.
    constexpr double firstOverflowing = 0x1.ffffffp127;
    const double number = value.get<double>();
    // NaN compares false with every bound, so only isfinite() catches it. 3.5e38 is finite as a
    // double but is refused here.
    if (!std::isfinite(number) || std::fabs(number) >= firstOverflowing)
        return QStringLiteral("%1: number out of range for a 32-bit float").arg(path);
    out = static_cast<float>(number);
    return std::nullopt;
}

JsonError decodeJson(const Json& value, double& out, const QString& path) {
    if (!value.is_number())
        return jsonKindError(path, "a number");
    out = value.get<double>();
    return std::nullopt;
}

JsonError decodeJson(const Json& value, QString& out, const QString& path) {
    if (!value.is_string())
        return jsonKindError(path, "a string");
    out = QString::fromStdString(value.get_ref<const std::string&>());
    return std::nullopt;
}

Json encodeJson(bool value) {
    return Json(value);
}

Json encodeJson(qint64 value) {
    return Json(static_cast<std::int64_t>(value));
}

Json encodeJson(quint32 value) {
    return Json(static_cast<std::uint64_t>(value));
}

Json encodeJson(float value) {
    // The shortest decimal text of the float, read as a double, is written back by the JSON writer as that
    // same short text.
    char buffer[32];
    const auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (status != std::errc())
        return Json(static_cast<double>(value));
    // to_chars() writes no terminating zero, which strtod() needs, so the characters pass through
    // a std::string.
    return Json(std::strtod(std::string(buffer, end).c_str(), nullptr));
}

Json encodeJson(double value) {
    return Json(value);
}

Json encodeJson(const QString& value) {
    return Json(value.toStdString());
}

// Holds a reference to `value`, not a copy, so the value must outlive the reader and the pointers
// it hands out.
JsonObjectReader::JsonObjectReader(const Json& value, QString path)
    : value_(value)
    , path_(std::move(path)) {
    if (!value_.is_object())
        error_ = jsonKindError(path_.isEmpty() ? QStringLiteral("the document") : path_, "an object");
}

// Does not look at error_, so unlike present() it still answers after a failed read.
const Json* JsonObjectReader::find(std::string_view key) const {
    if (!value_.is_object())
        return nullptr;
    const auto found = value_.find(key);
    return found == value_.end() ? nullptr : &*found;
}

const Json* JsonObjectReader::present(std::string_view key) const {
    if (error_)
        return nullptr;
    const Json* value = find(key);
    // Absent and null look alike here; the read() for optional fields calls find() instead because
    // it must tell them apart.
    return value == nullptr || value->is_null() ? nullptr : value;
}

void JsonObjectReader::fail(std::string_view key, const QString& message) {
    // With path "keys", key "tapMaxMs" and message "missing" the error becomes "keys.tapMaxMs:
    // missing".
    if (!error_)
        error_ = QStringLiteral("%1: %2").arg(jsonChildPath(path_, key), message);
}

} // namespace velto
