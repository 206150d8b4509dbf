#pragma once

#include <QString>

#include <optional>

namespace velto {

// The file of the running program, as /proc tells it; nothing when /proc cannot tell. Read it at start-up:
// once the file is removed or replaced, /proc names a deleted file.
std::optional<QString> ownExecutablePath();

} // namespace velto
