#pragma once

#include "support/temp_home.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace velto::test {

// A user database in which this user's home is `home`, for the programs that a test starts while the object
// lives: libnss_wrapper, preloaded into them, answers their user look-ups from two small files, so programs
// that take the home from the user database never reach the real one.
class UserDatabaseHome final {
public:
    explicit UserDatabaseHome(const QString& home);
    UserDatabaseHome(const UserDatabaseHome&) = delete;
    UserDatabaseHome& operator=(const UserDatabaseHome&) = delete;

    // The variables that put the database in place, as NAME=value, for a program that another program starts
    // (a browser's host: the browser itself must not run with the database preloaded).
    QStringList environment() const { return environment_; }

private:
    QTemporaryDir files_;
    QStringList environment_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace velto::test
