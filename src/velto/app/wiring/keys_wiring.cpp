/*
 * Joins the key engine to the other features in both directions. Outward, linking turns the
 * engine's callbacks into key reports and sends them down the context's route, where the features
 * are offered them in order. Inward, the engine is told the current input source, the leader key
 * with its commands, and when to reset its line. The engine is made from its own section but also
 * depends on the leader section, which is tracked separately so that a change in either one
 * reaches it.
 */
#include "base/subscription.h"
#include "platform/agent_services.h"
#include "platform/input_sources.h"
#include "velto/app/shell_services.h"
#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// The key engine: its reports go to the features, it captures the keys of leader mode's key and commands, it
// knows the current input source (also one the user picks by hand, which the daemon does not see), and
// slash tracking starts again whenever the focus or the pane context moves.
class KeysWiring final : public ControllerWiring<KeyEngineControl, KeyConfig> {
public:
    explicit KeysWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::keys, &Config::keys) {}

    void create(const Config& launched) override {
        ControllerWiring::create(launched);
        // Counts as handed already because link passes exactly this section to the engine; a later
        // configuration with an equal leader section then sends nothing.
        leader_ = HandedSection(launched.leader);
    }

    void link() override {
        KeyEngineControl* keys = controller();
        if (!keys)
            return;
        // Each handler below captures its own copy of this function, so none of them refers back
        // to this object.
        const std::function<void(const KeyReport&)>& route = context_.keyReport;
        KeyEngineControl::Handlers handlers;
        handlers.gesture = [route](const KeyGesture& gesture) {
            route({.kind = KeyReport::Kind::gesture, .gesture = gesture});
        };
        handlers.escape = [route] { route({.kind = KeyReport::Kind::escape}); };
        handlers.activity = [route] { route({.kind = KeyReport::Kind::activity}); };
        handlers.leader = [route](const std::optional<QString>& characters, quint16 keyCode,
                                  const std::optional<QString>& latinCharacters) {
            route({.kind = KeyReport::Kind::leaderKey,
                   .characters = characters,
                   .keyCode = keyCode,
                   .latinCharacters = latinCharacters});
        };
        handlers.voicePushToTalkStart = [route] { route({.kind = KeyReport::Kind::pushToTalkStarted}); };
        handlers.voicePushToTalkStop = [route] { route({.kind = KeyReport::Kind::pushToTalkEnded}); };
        keys->setHandlers(std::move(handlers));

        InputManager& inputs = context_.shell.inputs;
        sourceChanges_ = context_.shell.agent.platform.inputSources->onCurrentSourceChanged([keys, &inputs] {
            if (const std::optional<QString> current = inputs.currentSourceId())
                keys->updateCurrentSourceId(*current);
        });
        // The source already in use at link time is handed over without waiting for a change; when
        // none is known, the engine is told nothing.
        if (const std::optional<QString> current = inputs.currentSourceId())
            keys->updateCurrentSourceId(*current);
        captureLeaderKeys(*keys, leader_.last());
    }

    void updateConfig(const Config& config) override {
        // The comparison comes first because it also records the section: with the two tests
        // swapped, a missing controller would leave the recorded section out of date.
        if (leader_.changes(config.leader) && controller())
            captureLeaderKeys(*controller(), config.leader);
        ControllerWiring::updateConfig(config);
    }

    void focusMoved() override { requestLineReset(); }
    void activeContextChanged(const QString&, const std::optional<QString>&) override { requestLineReset(); }
    void sourceChanged(const QString& sourceId) override {
        if (KeyEngineControl* keys = controller())
            keys->updateCurrentSourceId(sourceId);
    }

    bool isBusy() const override { return controller() && controller()->holdsKey(); }

    void stop() override {
        // The callback of this subscription holds a bare pointer to the engine, so it has to end
        // before the base class releases the controller.
        sourceChanges_.reset();
        ControllerWiring::stop();
    }

private:
    std::unique_ptr<KeyEngineControl> make(const KeyConfig& section) override {
        return context_.factory.makeKeys(section);
    }
    void handOn(KeyEngineControl& keys, const KeyConfig& section) override { keys.update(section); }

    // The leader key and the commands whose keys holding it captures.
    static void captureLeaderKeys(KeyEngineControl& keys, const LeaderConfig& leader) {
        keys.updateLeader(leader.enabled, leader.key, leader.commands);
    }
    void requestLineReset() {
        if (KeyEngineControl* keys = controller())
            keys->requestLineReset();
    }

    HandedSection<LeaderConfig> leader_;
    Subscription sourceChanges_;
};

} // namespace

std::unique_ptr<FeatureWiring> keysWiring(WiringContext& context) {
    return std::make_unique<KeysWiring>(context);
}

} // namespace velto
