#pragma once

#include "support/scoped_env.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

private:
    QTemporaryDir dir_;
    int scripts_ = 0;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace velto::test
