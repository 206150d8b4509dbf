#pragma once

#include "base/executor.h"
#include "base/scheduler.h"

#include <QString>

#include <optional>

namespace velto {

class ChildRunner;

// Lowers the output volume while the user dictates and brings it back afterwards, through the sound
// server's own tool (pactl, or wpctl where pactl is missing), run away from the main thread. A missing tool
// or server, or a volume that does not read as a number, leaves the volume alone. Main thread only.
class MediaDucking final {
public:
    struct Services {
        const ChildRunner& runner;
        Executor& executor;
        Scheduler& scheduler;
        // Where the tools are looked for: the absolute directories of this PATH value.
        QString pathVariable;
    };

    // Some outputs ignore a volume set while a stream starts or stops: the restore is sent again this late.
    static constexpr Scheduler::Duration secondRestore{350};

    explicit MediaDucking(Services services);
    MediaDucking(const MediaDucking&) = delete;
    MediaDucking& operator=(const MediaDucking&) = delete;

    // Saves the volume and sets a quarter of it (at least 2); nothing when a volume is saved already or it is
    // 3 or below.
    void duck();
    // Sets the saved volume again, now and once more a moment later; nothing without a saved volume.
    void restore();

    // The volume (percent) saved while ducked.
    std::optional<int> savedVolume() const { return saved_; }

private:
    void setVolume(int percent);

    Services services_;
    std::optional<int> saved_;
    // A read in flight; a restore before it answers means the duck is off.
    bool reading_ = false;
    LatestQuery volumeRead_;
    WorkItem secondSet_;
};

} // namespace velto
