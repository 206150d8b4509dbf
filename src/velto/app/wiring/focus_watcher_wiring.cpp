/*
 * Puts a focus watcher into the shared controllers at creation and takes it out at stop, with no
 * link step and no triggers of its own. No section of the configuration reaches it, so it exists
 * from creation to stop whatever the settings say.
 */
#include "platform/agent_services.h"
#include "velto/app/controllers.h"
#include "velto/app/shell_services.h"
#include "velto/app/wiring/feature_list.h"
#include "velto/daemon/daemon.h"

namespace velto {
namespace {

// The focus events inside terminals: each report goes to the daemon, and each move to the features.
class FocusWatcherWiring final : public FeatureWiring {
public:
    explicit FocusWatcherWiring(WiringContext& context)
        : context_(context) {}

    void create(const Config&) override {
        AgentServices& agent = context_.shell.agent;
        // The first callback holds the daemon by reference, so the watcher has to be gone before
        // the daemon is.
        context_.controllers.focusWatcher = std::make_unique<FocusWatcher>(
            *agent.platform.focusedApplication, *agent.platform.accessibilityTrust, *agent.scheduler,
            agent.print,
            [&daemon = context_.daemon](const QString& bundleId) { daemon.focusReported(bundleId); },
            context_.focusMoved);
    }
    void updateConfig(const Config&) override {}
    void stop() override { context_.controllers.focusWatcher.reset(); }

private:
    WiringContext& context_;
};

} // namespace

std::unique_ptr<FeatureWiring> focusWatcherWiring(WiringContext& context) {
    return std::make_unique<FocusWatcherWiring>(context);
}

} // namespace velto
