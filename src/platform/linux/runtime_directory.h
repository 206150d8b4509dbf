#pragma once

#include <optional>
#include <string>

namespace velto {

// The per-user runtime directory that the agent shares with the processes that signal it; it holds the
// single-instance lock and the signal socket. Free of Qt, so the small signal poster can use it.
namespace RuntimeDirectory {

// "$XDG_RUNTIME_DIR/velto" when XDG_RUNTIME_DIR names an absolute path, else "/tmp/velto-<uid>".
std::string path();

// The directory, when it is a directory of its own (not a symbolic link), owned by this user and closed to
// everybody else. With `create`, a missing one is created first, with mode 0700. Nothing otherwise, for
// instance when another user planted the directory in /tmp: then no lock and no socket go there.
std::optional<std::string> usable(bool create);

// The same check for any folder of this user's: `path` when it is a directory of its own, owned by this user
// and closed to everybody else; with `create`, a missing one is created first, with mode 0700.
std::optional<std::string> privateFolder(const std::string& path, bool create);

} // namespace RuntimeDirectory

} // namespace velto
