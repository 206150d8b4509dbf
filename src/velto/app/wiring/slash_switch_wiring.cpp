#include "platform/agent_services.h"
#include "platform/focused_application.h"
#include "velto/app/shell_services.h"
#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// Slash switching: it follows the active application and the program in its focused pane, starting with
// the frontmost application at launch; the key engine follows slash commands with its handlers while it is
// on, and gets fresh handlers with each new section.
class SlashSwitchWiring final : public ControllerWiring<SlashSwitching, SlashSwitchConfig> {
public:
    explicit SlashSwitchWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::slashSwitch, &Config::slashSwitch) {}

    void link() override {
        SlashSwitching* slash = controller();
        if (!slash)
            return;
        handHandlersToKeys(*slash);
        if (const std::optional<ApplicationTarget> frontmost =
                context_.shell.agent.platform.focusedApplication->application();
            frontmost && frontmost->bundleId)
            slash->updateActiveContext(*frontmost->bundleId, std::nullopt);
    }

    void addTriggers(const Config& config, Triggers& triggers) const override {
        triggers.slashCommands |= controller() && config.slashSwitch.enabled;
    }

    void activeContextChanged(const QString& bundleId, const std::optional<QString>& command) override {
        if (SlashSwitching* slash = controller())
            slash->updateActiveContext(bundleId, command);
    }

private:
    std::unique_ptr<SlashSwitching> make(const SlashSwitchConfig& section) override {
        // The key engine learns of the controller's own selections at once, as of the daemon's.
        return context_.factory.makeSlashSwitch(section,
                                                [&keys = context_.controllers.keys](const QString& sourceId) {
                                                    if (keys)
                                                        keys->updateCurrentSourceId(sourceId);
                                                });
    }
    void handOn(SlashSwitching& slash, const SlashSwitchConfig& section) override {
        slash.updateConfig(section);
        handHandlersToKeys(slash);
    }

    void handHandlersToKeys(SlashSwitching& slash) {
        if (KeyEngineControl* keys = context_.controllers.keys.get())
            keys->setSlashHandlers(slash.makeKeyEngineHandlers());
    }
};

} // namespace

std::unique_ptr<FeatureWiring> slashSwitchWiring(WiringContext& context) {
    return std::make_unique<SlashSwitchWiring>(context);
}

} // namespace velto
