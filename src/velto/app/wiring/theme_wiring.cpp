#include "velto/app/shell_services.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// The look of the floating panels, which every panel of the program follows.
class ThemeWiring final : public FeatureWiring {
public:
    explicit ThemeWiring(WiringContext& context)
        : theme_(context.shell.theme) {}

    void create(const Config& launched) override {
        style_ = HandedSection(launched.theme);
        theme_.update(launched.theme);
    }
    void updateConfig(const Config& config) override {
        if (style_.changes(config.theme))
            theme_.update(config.theme);
    }

private:
    ThemeManager& theme_;
    HandedSection<VeltoThemeStyle> style_;
};

} // namespace

std::unique_ptr<FeatureWiring> themeWiring(WiringContext& context) {
    return std::make_unique<ThemeWiring>(context);
}

} // namespace velto
