#pragma once

#include "base/unique_fd.h"

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <sys/types.h>
#include <utility>

namespace velto {

// Takes the flock of a file that another process holds as soon as that process lets go of it. A lock's
// release is no event of the file system that a watch could see, and asking again and again would wake an
// idle program; so a thread of its own waits in flock for each file, and nothing runs while the lock stays
// held. The descriptor that then holds the lock comes back on the thread that made this object, through its
// Qt event loop.
class LockReleaseWait final {
public:
    explicit LockReleaseWait(std::function<void(UniqueFd locked)> taken);
    // Drops the answers on their way. A thread that still waits lets its lock go again once it gets it, or
    // ends with the program.
    ~LockReleaseWait();
    LockReleaseWait(const LockReleaseWait&) = delete;
    LockReleaseWait& operator=(const LockReleaseWait&) = delete;

    // Waits for the exclusive lock of the open file `file`, unless a wait for the same file runs already. The
    // file may have left its place by the time the lock comes back: the caller checks.
    void waitFor(UniqueFd file);

private:
    struct Answers;

    std::function<void(UniqueFd)> taken_;
    QObject receiver_;
    std::shared_ptr<Answers> answers_;
    // The files (device and inode) waited for.
    std::set<std::pair<dev_t, ino_t>> waiting_;
};

} // namespace velto
