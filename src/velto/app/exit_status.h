#pragma once

namespace velto {

// Exit statuses of the program: the commands', the agent's and the service installation's.
enum class ExitStatus : int {
    success = 0,
    // A command failed while it ran.
    failure = 1,
    // An unrecognised command word or bad usage.
    usage = 2,
};

} // namespace velto
