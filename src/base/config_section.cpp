#include "base/config_section.h"

#include <QFile>

namespace velto {

std::optional<Json> readConfigSection(const QString& path, std::string_view key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    JsonParseResult document = parseJson(file.readAll());
    if (!document.ok() || !document.value.is_object())
        return std::nullopt;
    const auto section = document.value.find(key);
    if (section == document.value.end() || section->is_null())
        return std::nullopt;
    return std::move(*section);
}

} // namespace velto
