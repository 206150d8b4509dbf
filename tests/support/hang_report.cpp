/*
 * Watches each test's running time from a second thread and prints stacks when the bound is
 * passed. The test listener's callbacks set or clear a deadline under the lock and wake the
 * watcher, which sleeps until that deadline or the next change. The destructor raises the ending
 * flag the same way and joins the thread.
 */
#include "support/hang_report.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velto::test {
namespace {

std::string procFile(long pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
    std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The kernel separates the arguments in cmdline with null characters, at the first of which
    // the caller's %s would stop. A file that cannot be read gives an empty string.
    for (char& c : content) {
        if (c == '\0' || c == '\n')
            c = ' ';
    }
    return content;
}

// Prints every thread's stack of the process to standard error; a debugger that cannot attach, or hangs on a
// process that cannot be stopped, ends after a while and costs only its own lines.
void printStacks(long pid) {
    const std::string target = std::to_string(pid);
    const char* arguments[] = {"timeout", "60",   "gdb", "-p", target.c_str(), "-batch", "-nx", "-ex",
                               "thread apply all bt", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The debugger writes its stacks to standard output, which is sent to standard error to stay
    // with the report's own lines.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t debugger = 0;
    if (posix_spawnp(&debugger, "timeout", &actions, nullptr, const_cast<char**>(arguments), environ) == 0)
        ::waitpid(debugger, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

void describe(long pid) {
    std::fprintf(stderr, "\n=== %ld: %s\n    stat: %s\n    waits in: %s\n", pid, procFile(pid, "cmdline").c_str(),
                 procFile(pid, "stat").c_str(), procFile(pid, "wchan").c_str());
    std::fflush(stderr);
    printStacks(pid);
}

} // namespace

// The thread starts within the initialiser list and uses the other members at once, so watcher_
// must stay the last one declared.
HangReport::HangReport(std::chrono::seconds bound, Processes processes)
    : bound_(bound)
    , processes_(std::move(processes))
    , watcher_([this] { watch(); }) {
}

HangReport::~HangReport() {
    {
        const std::lock_guard guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    watcher_.join();
}

void HangReport::OnTestStart(const ::testing::TestInfo& test) {
    {
        const std::lock_guard guard(lock_);
        deadline_ = std::chrono::steady_clock::now() + bound_;
        running_ = std::string(test.test_suite_name()) + "." + test.name();
    }
    changed_.notify_all();
}

void HangReport::OnTestEnd(const ::testing::TestInfo&) {
    {
        const std::lock_guard guard(lock_);
        deadline_.reset();
    }
    changed_.notify_all();
}

void HangReport::watch() {
    std::unique_lock guard(lock_);
    while (!ending_) {
        if (!deadline_) {
            changed_.wait(guard);
            continue;
        }
        // A wake before the time-out means a changed deadline, the end, or nothing at all: the
        // loop reads the state again.
        if (changed_.wait_until(guard, *deadline_) != std::cv_status::timeout)
            continue;
        const std::string test = running_;
        // Clearing the deadline gives one report per test. The lock is released because the stacks
        // can take a minute per process, and a test that ends meanwhile must not wait for them.
        deadline_.reset();
        guard.unlock();
        std::fprintf(stderr, "\n%s has run for %lld s: the stacks of this program and its processes follow.\n",
                     test.c_str(), static_cast<long long>(bound_.count()));
        describe(::getpid());
        for (const long pid : processes_())
            describe(pid);
        std::fprintf(stderr, "\n=== end of the stacks of %s\n", test.c_str());
        std::fflush(stderr);
        guard.lock();
    }
}

} // namespace velto::test
