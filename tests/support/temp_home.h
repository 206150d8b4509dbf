#pragma once

#include "support/scoped_env.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <optional>
#include <vector>

namespace velto::test {

// A private, empty home for one test: HOME, the XDG folders and TMPDIR all point inside a temporary
// directory that is removed afterwards, so no test reads or writes the real user's files.
class TempHome final {
public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    // A path below the home, e.g. ".config/velto/config.json".
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    // Writes `bytes` to a path below the home, creating folders as needed.
    void write(const QString& relative, const QByteArray& bytes) const;
    // The bytes of a file below the home; empty when it does not exist.
    QByteArray read(const QString& relative) const;
    // Writes a shell script with `body` to a new file below the home, executable by its owner, and returns
    // its path.
    QString writeScript(const QByteArray& body);
    // A value of the program's user defaults in this home, as their file holds it now. QSettings keeps what
    // it read of a file for the whole process and reads it again only when the file's size or time (to the
    // millisecond) changed, so a save by another process of the same size within that millisecond would go
    // unseen: each call reads a copy of its own.
    QVariant userDefault(const QString& key) const;

private:
    QTemporaryDir dir_;
    int scripts_ = 0;
    mutable int defaultsReads_ = 0;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace velto::test
