#pragma once

#include "base/unique_fd.h"

#include <functional>
#include <memory>

class QSocketNotifier;

namespace velto {

// Turns SIGTERM and SIGINT into a call on the main thread, so that stopping the agent (the service manager,
// Control-C) leaves the event loop and destroys every controller in order instead of ending the process on
// the spot, which could leave keys grabbed or held. One instance at a time; the signals get their default
// action back when it is destroyed. Needs the Qt application object.
class TerminationSignals final {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace velto
