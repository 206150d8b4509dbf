#pragma once

#include <optional>
#include <string>

namespace velto {

// The home folder that the user database gives the process's real user id; nothing when there is no entry
// or it names no folder. Free of Qt, for the small helper programs; safe on any thread.
std::optional<std::string> userDatabaseHomeFolder();

} // namespace velto
