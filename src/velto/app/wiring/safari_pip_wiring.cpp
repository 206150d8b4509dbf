/*
 * Has the factory make the browser picture-in-picture controller and passes it later sections,
 * adding no triggers and taking no key reports.
 */
#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// Browser picture-in-picture: each new section goes on to the browser extension.
class SafariPiPWiring final : public ControllerWiring<SafariPiP, SafariPiPConfig> {
public:
    // The two member pointers tell the base class which controller slot and which configuration
    // section belong to this feature.
    explicit SafariPiPWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::safariPiP, &Config::safariPiP) {}

private:
    std::unique_ptr<SafariPiP> make(const SafariPiPConfig& section) override {
        return context_.factory.makeSafariPiP(section);
    }
    void handOn(SafariPiP& safari, const SafariPiPConfig& section) override { safari.updateConfig(section); }
};

} // namespace

std::unique_ptr<FeatureWiring> safariPiPWiring(WiringContext& context) {
    return std::make_unique<SafariPiPWiring>(context);
}

} // namespace velto
