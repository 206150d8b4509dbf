#pragma once

#include "base/unique_fd.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace velto {

// Turns signals into a call on the main thread, where the agent can act on them in order: SIGTERM and SIGINT
// leave the event loop and destroy every controller instead of ending the process on the spot, which could
// leave keys grabbed or held; SIGTSTP lets go of the keyboard before the process stops. One instance for each
// signal at a time; the signals get their default action back when it is destroyed. Needs the Qt application
// object.
class MainThreadSignals final {
public:
    MainThreadSignals(std::initializer_list<int> handled, std::function<void()> onSignal);
    ~MainThreadSignals();
    MainThreadSignals(const MainThreadSignals&) = delete;
    MainThreadSignals& operator=(const MainThreadSignals&) = delete;

private:
    std::vector<int> signals_;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velto
