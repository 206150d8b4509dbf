#pragma once

#include "velto/app/controller_factory.h"
#include "velto/app/wiring/feature_wiring.h"

#include <memory>

namespace velto {

// The wiring of a feature whose controller is made from its own section of the configuration: made at
// launch into its field of the controllers, handed its section whenever that changed, released when the
// agent ends. A feature adds its links, triggers and what it does with the reports and notices.
template <typename Role, typename Section> class ControllerWiring : public FeatureWiring {
public:
    void create(const Config& launched) override {
        section_ = HandedSection(launched.*sectionOf_);
        context_.controllers.*field_ = make(section_.last());
    }
    void updateConfig(const Config& config) override {
        if (section_.changes(config.*sectionOf_) && controller())
            handOn(*controller(), section_.last());
    }
    void stop() override { (context_.controllers.*field_).reset(); }

protected:
    // `field` is the feature's field of the controllers, `sectionOf` its section of the configuration.
    ControllerWiring(WiringContext& context, std::unique_ptr<Role> Controllers::*field,
                     Section Config::*sectionOf)
        : context_(context)
        , field_(field)
        , sectionOf_(sectionOf) {}

    // Makes the controller from its section; nothing when this build lacks the feature.
    virtual std::unique_ptr<Role> make(const Section& section) = 0;
    // Hands the controller its section, which changed.
    virtual void handOn(Role& controller, const Section& section) = 0;

    // Null when this build lacks the feature.
    Role* controller() const { return (context_.controllers.*field_).get(); }

    WiringContext& context_;

private:
    std::unique_ptr<Role> Controllers::*field_;
    Section Config::*sectionOf_;
    HandedSection<Section> section_;
};

} // namespace velto
