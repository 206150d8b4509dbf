#pragma once

#include "base/clock.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/socket_signal_center.h"

#include <memory>

namespace velto::bench {

// The agent's signal centre on the runtime folder of the bench's private home, paced by the system clock.
inline std::unique_ptr<SocketSignalCenter> signalCenter() {
    static const SystemClock clock;
    return std::make_unique<SocketSignalCenter>(RuntimeDirectory::usable(/*create=*/true), clock);
}

} // namespace velto::bench
