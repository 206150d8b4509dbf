#pragma once

#include "base/json_fields.h"

#include <QString>

#include <optional>
#include <string_view>

namespace velto {

// The most that is read of the configuration file: many times more than the largest real one.
inline constexpr qint64 configFileLimit = 4 * 1024 * 1024;

// The value under the top-level `key` of the JSON object in the file at `path`; nothing when the file cannot
// be read (or is no regular file, or larger than configFileLimit), is not a JSON object, or has no such key
// or null under it.
std::optional<Json> readConfigSection(const QString& path, std::string_view key);

// One section of the configuration file, read on its own by a component that has no whole configuration
// (the preview kits): the decoded section, or the section's defaults on any failure, never a mix of both.
template <typename Section> Section loadConfigSection(const QString& path, std::string_view key) {
    const std::optional<Json> value = readConfigSection(path, key);
    if (!value)
        return Section{};
    Section section;
    if (decodeJson(*value, section, QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()))))
        return Section{};
    return section;
}

} // namespace velto
