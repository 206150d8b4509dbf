#pragma once

#include <QString>

#include <optional>

namespace velto {

// The most that is read of a text file that users write themselves (a stylesheet, a shell or multiplexer
// configuration): far more than any real one holds.
inline constexpr qint64 userTextFileLimit = 4 * 1024 * 1024;

// The file's content as UTF-8 text; nothing when it is no regular file, holds more than `maxBytes`, cannot be
// read or is not valid UTF-8. Reading never blocks (see readFileStart).
std::optional<QString> readUtf8File(const QString& path, qint64 maxBytes);

} // namespace velto
