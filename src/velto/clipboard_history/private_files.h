#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace velto {

// The clipboard history's files are its owner's alone: folders 0700, files 0600.

// Creates the folder and every missing parent, each 0700; an existing folder keeps its bits. Nothing when the
// folder exists afterwards, else which folder could not be made and why ("/a/b: Read-only file system").
std::optional<QString> makePrivateFolder(const QString& path);
// Sets an existing folder's bits to 0700.
void makeFolderPrivate(const QString& path);
// Replaces the file atomically with a 0600 file of these bytes; nothing on success, else why not.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes);
// Every name in the folder, hidden ones included; the system's reason when the folder cannot be read, which
// is no folder without names.
std::variant<QStringList, QString> listFolder(const QString& path);
// Removes the file (a link itself, never what it points to); nothing when it is gone, missing before
// included, else the system's reason.
std::optional<QString> removeFile(const QString& path);

} // namespace velto
