#pragma once

#include <QString>

namespace velto {

// The home folder of the user database entry for the process's real user id; when there is no entry or it
// names no directory, the home folder that Qt reports ($HOME). Unlike $HOME alone, this still finds the
// user's files when a process runs with a private home of its own.
QString userDatabaseHome();

// "<home>/.config/velto/config.json": where the configuration file lives under a home folder.
QString configFileUnder(const QString& home);

// A path as typed on the command line, with a leading "~" or "~/" standing for the home folder that Qt
// reports ($HOME); any other path unchanged.
QString expandTilde(const QString& path);

// The path with a leading `home` folder written as "~" ("~/.config/velto"); any other path, and every path
// when the home is "/" or empty, unchanged.
QString abbreviateHome(const QString& path, const QString& home);

} // namespace velto
