#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// A regular file (after following links) that this user may execute.
bool isExecutableFile(const QString& path);

// The directories of a PATH value that are absolute, in order. Relative entries are skipped: they would make
// what is found depend on whatever folder the program was started from.
QStringList absolutePathDirectories(const QString& pathVariable);

// The first executable file called `name` in those directories; nothing when there is none.
std::optional<QString> findExecutable(const QString& name, const QString& pathVariable);

} // namespace velto
