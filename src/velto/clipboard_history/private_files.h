#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velto {

// The clipboard history's files are its owner's alone: folders 0700, files 0600.

// Creates the folder and every missing parent, each 0700; an existing folder keeps its bits. False when the
// folder does not exist afterwards.
bool makePrivateFolder(const QString& path);
// Sets an existing folder's bits to 0700.
void makeFolderPrivate(const QString& path);
// Replaces the file atomically with a 0600 file of these bytes; nothing on success, else why not.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes);

} // namespace velto
