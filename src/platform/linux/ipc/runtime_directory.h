#pragma once

#include <optional>
#include <string>
#include <variant>

namespace velto {

// The per-user runtime directory that the agent shares with the processes that signal it; it holds the
// single-instance lock and the signal socket. Free of Qt, so the small signal poster can use it.
namespace RuntimeDirectory {

// "$XDG_RUNTIME_DIR/velto" when XDG_RUNTIME_DIR names an absolute path, else "/tmp/velto-<uid>".
std::string path();

// Why the directory cannot be used: words that follow its path, such as "is a symbolic link".
struct Refusal {
    std::string reason;
};

// The directory, when it is a directory of its own (not a symbolic link), owned by this user and closed to
// everybody else, in an XDG_RUNTIME_DIR that exists and is this user's. With `create`, a missing one is
// created first, with mode 0700. Otherwise why not, for instance when another user planted the directory in
// /tmp: then no lock and no socket may go there.
std::variant<std::string, Refusal> check(bool create);

// The directory as check() finds it; nothing when it is refused.
std::optional<std::string> usable(bool create);

// The same check for any folder of this user's: `path` when it is a directory of its own, owned by this user
// and closed to everybody else; with `create`, a missing one is created first, with mode 0700.
std::optional<std::string> privateFolder(const std::string& path, bool create);

} // namespace RuntimeDirectory

} // namespace velto
