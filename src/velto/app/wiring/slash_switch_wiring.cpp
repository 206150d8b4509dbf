#include "base/subscription.h"
#include "platform/agent_services.h"
#include "platform/focused_application.h"
#include "velto/app/shell_services.h"
#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// Slash switching: it follows the active application and the program in its focused pane, starting with
// the frontmost application at launch; the key engine follows slash commands with its handlers while it is
// on, and gets fresh handlers with each new section. Whether the application is a terminal may rest on its
// desktop entry, which is read after the start: the context is told again when the entries come in.
class SlashSwitchWiring final : public ControllerWiring<SlashSwitching, SlashSwitchConfig> {
public:
    explicit SlashSwitchWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::slashSwitch, &Config::slashSwitch) {}

    void link() override {
        SlashSwitching* slash = controller();
        if (!slash)
            return;
        handHandlersToKeys(*slash);
        entriesRead_ = context_.shell.clipboard.applications().onRead([this] {
            if (SlashSwitching* slash = controller(); slash && activeContext_)
                slash->updateActiveContext(activeContext_->bundleId, activeContext_->command);
        });
        if (const std::optional<ApplicationTarget> frontmost =
                context_.shell.agent.platform.focusedApplication->application();
            frontmost && frontmost->bundleId)
            activeContextChanged(*frontmost->bundleId, std::nullopt);
    }

    void addTriggers(const Config& config, Triggers& triggers) const override {
        triggers.slashCommands |= controller() && config.slashSwitch.enabled;
    }

    void activeContextChanged(const QString& bundleId, const std::optional<QString>& command) override {
        if (SlashSwitching* slash = controller()) {
            activeContext_ = ActiveContext{bundleId, command};
            slash->updateActiveContext(bundleId, command);
        }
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

    struct ActiveContext {
        QString bundleId;
        std::optional<QString> command;
    };
    // The context last told, told again when the desktop entries come in.
    std::optional<ActiveContext> activeContext_;
    Subscription entriesRead_;
};

} // namespace

std::unique_ptr<FeatureWiring> slashSwitchWiring(WiringContext& context) {
    return std::make_unique<SlashSwitchWiring>(context);
}

} // namespace velto
