/*
 * Parses the file anew on each call and folds every failure into one empty result.
 */
#include "base/config_section.h"

#include "base/bounded_file.h"

namespace velto {

std::optional<Json> readConfigSection(const QString& path, std::string_view key) {
    const auto read = readSmallFile(path, configFileLimit);
    const auto* bytes = std::get_if<QByteArray>(&read);
    if (!bytes)
        return std::nullopt;
    JsonParseResult document = parseJson(*bytes);
    if (!document.ok() || !document.value.is_object())
        return std::nullopt;
    const auto section = document.value.find(key);
    if (section == document.value.end() || section->is_null())
        return std::nullopt;
    // Moves only because `document` is not const; from a const one this would copy the whole
    // subtree.
    return std::move(*section);
}

} // namespace velto
