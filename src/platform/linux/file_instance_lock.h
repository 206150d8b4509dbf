#pragma once

#include "base/unique_fd.h"
#include "platform/instance_lock.h"

#include <string>

namespace velto {

// The lock file "com.korvane.velto.lock" in the per-user runtime directory, held with an exclusive flock.
// Its descriptor is close-on-exec, so a process that replaces its image gives the lock up and the new image
// takes it again.
class FileInstanceLock final : public InstanceLock {
public:
    static constexpr char fileName[] = "com.korvane.velto.lock";

    // `directory`: the runtime directory, as RuntimeDirectory::check() accepted it, or another folder of this
    // user's.
    explicit FileInstanceLock(std::string directory)
        : directory_(std::move(directory)) {}

    // The file is opened without following a symbolic link in its place and created with mode 0600; its
    // content is never written.
    Outcome acquire() override;
    QString failure() const override { return failure_; }

    // Whether the lock held is still the file at its path. False once the directory or the file was removed,
    // moved away or replaced (a cleaner of the runtime folder, say): another process could then lock a new
    // file there and run beside this one.
    bool isInPlace() const;
    // Gives up a lock that is no longer in place and takes the file at its path, created again as needed.
    // `released`, a descriptor that holds the lock of a file (a wait for another process to let go of it got
    // it), serves when that file is the one at the path.
    Outcome retake(UniqueFd released = {});
    // The lock file at its path, opened to wait until another process that holds it lets go of it (flock
    // blocks until then); invalid when there is no such file.
    UniqueFd openForWaiting() const;

private:
    std::string directory_;
    UniqueFd fd_;
    QString failure_;
};

} // namespace velto
