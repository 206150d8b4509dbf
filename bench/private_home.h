#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

namespace velto::bench {

// Points HOME, the configuration folder and the runtime directory into `folder`, so that an agent made by a
// benchmark reads and writes nothing of the user's. Call before the application and the agent exist.
inline void usePrivateHome(const QString& folder) {
    ::setenv("HOME", folder.toLocal8Bit().constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/.config").toLocal8Bit().constData(), 1);
    const QString runtime = folder + "/run";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ::setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
}

} // namespace velto::bench
