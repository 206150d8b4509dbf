#include "base/user_database.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace velto {

std::optional<std::string> userDatabaseHomeFolder() {
    // The reentrant look-up: the kits' readers may run on any thread.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return std::string(found->pw_dir);
    return std::nullopt;
}

} // namespace velto
