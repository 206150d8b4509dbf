#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace velto::test {

// How a program that a test starts by itself is set up before it runs.
struct ProgramStart {
    // A process group of its own, which the test can end as a whole.
    bool ownGroup = false;
    // Sent SIGTERM when the test program dies first (child_process.h).
    bool endsWithTheTest = false;
    // A descriptor of the test's that the program gets under another number: {the test's, the program's}.
    std::optional<std::pair<int, int>> handedOver;
    // The program's descriptors that read and write /dev/null.
    std::vector<int> quiet;
};

// Starts `argv` (null-terminated; its first word is looked up in PATH) as `start` says; the child's pid, or -1.
// The child shares the test's memory until it runs the program: the test programs are large, and a fork
// copies their whole memory map, which made each start cost tens of milliseconds, and far more while many
// tests ran at once.
pid_t startProgram(const std::vector<const char*>& argv, const ProgramStart& start);

// Asks a program the test started to end (SIGTERM, and SIGCONT where it is paused), ends it with SIGKILL
// where it has not within 10 s (a program can lose the request: a window manager whose main loop was about
// to sleep when it came), and reaps it; `wholeGroup` ends its process group with it.
void endProgram(pid_t pid, bool wholeGroup);

} // namespace velto::test
