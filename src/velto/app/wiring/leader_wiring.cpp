#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// Leader mode: the leader key's gestures work it before any feature sees them, Escape leaves it first, it is
// fed the keys the key engine captures for it, its built-in actions start dictation, polish and clipboard
// history, and the key engine learns whether it is active.
class LeaderWiring final : public ControllerWiring<LeaderMode, LeaderConfig> {
public:
    explicit LeaderWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::leader, &Config::leader) {}

    void link() override {
        LeaderMode* leader = controller();
        if (!leader)
            return;
        const Controllers& c = context_.controllers;
        LeaderMode::Hooks hooks;
        hooks.onVoice = [voice = c.voice.get()] {
            if (voice)
                voice->start();
        };
        hooks.onPolish = [polish = c.polish.get()] {
            if (polish)
                polish->trigger();
        };
        hooks.onClipboard = [clipboard = c.clipboard.get()] {
            if (clipboard)
                clipboard->toggle();
        };
        // The keys typed while a text action copies and pastes reach the window after its result.
        hooks.onActionTyping = [keys = c.keys.get()](bool typing) {
            if (keys)
                keys->setActionTyping(typing);
        };
        leader->setHooks(std::move(hooks));
        // The one place that tells the key engine whether to capture keys for leader mode, so an exit the
        // mode makes itself (its time-out, a clicked row) does not leave the engine swallowing the next key.
        if (KeyEngineControl* keys = c.keys.get())
            leader->setActiveChanged([keys](bool active) { keys->setLeaderActive(active); });
    }

    void addTriggers(const Config& config, Triggers& triggers) const override {
        triggers.gestures |= controller() && config.leader.enabled;
    }

    bool take(const KeyReport& report, const Config& running) override {
        LeaderMode* leader = controller();
        if (!leader)
            return false;
        switch (report.kind) {
        case KeyReport::Kind::gesture:
            // A gesture of the leader key never reaches the features.
            if (!running.leader.enabled || report.gesture.key != running.leader.key)
                return false;
            if (report.gesture.kind == TapKind::doubleTap)
                leader->enterSticky();
            else if (leader->isActive())
                leader->exit();
            else
                leader->enter();
            return true;
        case KeyReport::Kind::escape:
            if (!leader->isActive())
                return false;
            leader->exit();
            return true;
        case KeyReport::Kind::leaderKey:
            leader->handleKey(report.characters, report.keyCode, report.latinCharacters);
            return true;
        default:
            return false;
        }
    }

    void stop() override {
        // Leader mode goes after the controllers its hooks call.
        if (LeaderMode* leader = controller()) {
            leader->setActiveChanged({});
            leader->setHooks({});
        }
        ControllerWiring::stop();
    }

private:
    std::unique_ptr<LeaderMode> make(const LeaderConfig& section) override {
        return context_.factory.makeLeader(section);
    }
    void handOn(LeaderMode& leader, const LeaderConfig& section) override { leader.setConfig(section); }
};

} // namespace

std::unique_ptr<FeatureWiring> leaderWiring(WiringContext& context) {
    return std::make_unique<LeaderWiring>(context);
}

} // namespace velto
