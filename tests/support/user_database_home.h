#pragma once

#include "support/temp_home.h"

#include <QString>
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

private:
    QTemporaryDir files_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

} // namespace velto::test
