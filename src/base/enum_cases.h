#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velto {

// One case of an enumeration that is stored by its case name ("doubleTap", "bottomRight").
template <typename E> struct EnumCase {
    E value;
    std::string_view name;
};

// An enumeration stored by case name declares, beside itself, a function `enumCases(E)` that returns all its
// cases in their declared order; names, look-up, case lists and JSON coding then come from here.
template <typename E>
concept CaseNamed = std::is_enum_v<E> && requires(E value) {
    { enumCases(value) } -> std::convertible_to<std::span<const EnumCase<E>>>;
};

template <CaseNamed E> std::span<const EnumCase<E>> casesOf() {
    return enumCases(E{});
}

// The stored name of a case.
template <CaseNamed E> std::string_view rawNameView(E value) {
    for (const EnumCase<E>& entry : casesOf<E>())
        if (entry.value == value)
            return entry.name;
    return {};
}

template <CaseNamed E> QString rawName(E value) {
    const std::string_view name = rawNameView(value);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The case whose stored name is exactly `name` (case-sensitive); nothing for any other text.
template <CaseNamed E> std::optional<E> enumFromRawName(std::string_view name) {
    for (const EnumCase<E>& entry : casesOf<E>())
        if (entry.name == name)
            return entry.value;
    return std::nullopt;
}

template <CaseNamed E> std::optional<E> enumFromRawName(QStringView name) {
    const QByteArray utf8 = name.toUtf8();
    return enumFromRawName<E>(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Every case in declared order, as the settings pickers list them.
template <CaseNamed E> std::vector<E> allCases() {
    std::vector<E> values;
    for (const EnumCase<E>& entry : casesOf<E>())
        values.push_back(entry.value);
    return values;
}

} // namespace velto
