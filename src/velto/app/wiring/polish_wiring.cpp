#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"
#include "velto/config/triggers.h"
#include "velto/daemon/daemon.h"

namespace velto {
namespace {

// Text polish: triggered by its gesture, its hot key and leader mode, cancelled by Escape that nothing
// before it took, delivering text the way the running configuration gives for the focused application,
// and Escape captured from the key engine while its box is open. Switched off, it drops what runs.
class PolishWiring final : public ControllerWiring<TextPolish, PolishConfig> {
public:
    explicit PolishWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::polish, &Config::polish) {}

    void link() override {
        if (TextPolish* polish = controller())
            polish->setCaptureEscape([keys = context_.controllers.keys.get()](bool capture) {
                if (keys)
                    keys->setSwallowEscape(capture);
            });
    }

    void addTriggers(const Config& config, Triggers& triggers) const override {
        TextPolish* polish = controller();
        if (!polish)
            return;
        triggers.addTriggered(HotKeyId::polish, config.polish, [polish] { polish->trigger(); });
    }

    bool take(const KeyReport& report, const Config& running) override {
        TextPolish* polish = controller();
        if (!polish)
            return false;
        switch (report.kind) {
        case KeyReport::Kind::gesture:
            if (!running.polish.enabled || !starts(running.polish, report.gesture))
                return false;
            polish->trigger();
            return true;
        case KeyReport::Kind::escape:
            polish->cancel();
            return true;
        default:
            return false;
        }
    }

    bool isBusy() const override { return controller() && controller()->isBusy(); }

private:
    std::unique_ptr<TextPolish> make(const PolishConfig& section) override {
        return context_.factory.makePolish(section, [&daemon = context_.daemon](const QString& bundleId) {
            return daemon.config().textMode(bundleId);
        });
    }
    void handOn(TextPolish& polish, const PolishConfig& section) override {
        polish.setConfig(section);
        if (!section.enabled)
            polish.cancel();
    }
};

} // namespace

std::unique_ptr<FeatureWiring> polishWiring(WiringContext& context) {
    return std::make_unique<PolishWiring>(context);
}

} // namespace velto
