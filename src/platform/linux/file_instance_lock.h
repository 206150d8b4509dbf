#pragma once

#include "base/unique_fd.h"
#include "platform/instance_lock.h"

#include <optional>
#include <string>

namespace velto {

// The lock file "com.korvane.velto.lock" in the per-user runtime directory, held with an exclusive flock.
// Its descriptor is close-on-exec, so a process that replaces its image gives the lock up and the new image
// takes it again.
class FileInstanceLock final : public InstanceLock {
public:
    static constexpr char fileName[] = "com.korvane.velto.lock";

    // `directory`: the usable runtime directory; without one the agent runs unguarded.
    explicit FileInstanceLock(std::optional<std::string> directory)
        : directory_(std::move(directory)) {}

    // The file is opened without following a symbolic link in its place and created with mode 0600; its
    // content is never written. When it cannot be opened the agent runs unguarded.
    bool acquire() override;

private:
    std::optional<std::string> directory_;
    UniqueFd fd_;
};

} // namespace velto
