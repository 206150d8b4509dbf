#pragma once

#include <QString>

#include <optional>

namespace velto {

// The file's content as UTF-8 text; nothing when it cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8File(const QString& path);

} // namespace velto
