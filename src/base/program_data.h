#pragma once

#include <QString>
#include <QStringList>

namespace velto {

// The folders where one of the program's data folders (the Markdown renderer's "markdown", the JSON viewer's
// "json") may be, found from the real path of the running program behind any symbolic link, most likely
// first: <prefix>/share/velto/<name> for a program installed in <prefix>/bin or <prefix>/libexec/velto, then
// <name> next to the program, where the build puts it. Empty when the program's path cannot be read.
QStringList programDataFolders(const QString& name);

// The path of one of the program's own libraries, found from the real path of the running program, never
// through a search path: beside the program, where the build puts it, else in the private library folder of
// the installation ("../lib/<multiarch triplet>/velto" from there on Debian); the path beside the program
// when neither holds it.
QString programLibraryPath(const QString& fileName);

} // namespace velto
