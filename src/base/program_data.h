#pragma once

#include <QString>
#include <QStringList>

namespace velto {

// The folders where one of the program's data folders (the Markdown renderer's "markdown", the JSON viewer's
// "json") may be, found from the real path of the running program behind any symbolic link, most likely
// first: <prefix>/share/velto/<name> for a program installed in <prefix>/bin or <prefix>/libexec/velto, then
// <name> next to the program, where the build puts it. Empty when the program's path cannot be read.
QStringList programDataFolders(const QString& name);

// The places where one of the program's own libraries may be, found from the real path of the running
// program, never through a search path, in the order they are looked at: beside the program, where the build
// puts it, then in the private library folder of the installation ("../lib/<multiarch triplet>/velto" from
// there on Debian).
QStringList programLibraryPlaces(const QString& fileName);

// The first of those places that holds something; the place beside the program when neither does.
QString programLibraryPath(const QString& fileName);

} // namespace velto
