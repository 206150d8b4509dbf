/*
 * Keeps the desktop's registration of two previewers in step with their switches. A small table
 * pairs each previewer's id with a function that picks its switch from the configuration and with
 * the value last applied. Creation applies both rows, and a new configuration only the rows whose
 * switch flipped.
 */
#include "platform/agent_services.h"
#include "platform/quick_look_extension.h"
#include "velto/app/shell_services.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// The Markdown and JSON previewers, each offered to the desktop or withdrawn by its own section's switch.
class PreviewsWiring final : public FeatureWiring {
public:
    explicit PreviewsWiring(WiringContext& context)
        : registration_(context.shell.agent.platform.quickLookExtension.get()) {}

    void create(const Config& launched) override {
        for (Previewer& previewer : previewers_) {
            previewer.enabled = HandedSection(previewer.pick(launched));
            apply(previewer);
        }
    }

    void updateConfig(const Config& config) override {
        for (Previewer& previewer : previewers_) {
            // If Markdown stays on while JSON goes from on to off, only the JSON row is applied,
            // with false.
            if (previewer.enabled.changes(previewer.pick(config)))
                apply(previewer);
        }
    }

private:
    struct Previewer {
        const char* id;
        bool (*pick)(const Config& config);
        HandedSection<bool> enabled;
    };

    // Reads the switch from the recorded value, so callers record the new one first.
    void apply(const Previewer& previewer) {
        if (registration_)
            registration_->apply(QString::fromLatin1(previewer.id), previewer.enabled.last());
    }

    // The desktop's registration of previewers; null where there is none.
    QuickLookExtension* registration_;
    Previewer previewers_[2] = {
        {QuickLookExtension::markdownId, [](const Config& config) { return config.markdown.enabled; }, {}},
        {QuickLookExtension::jsonId, [](const Config& config) { return config.json.enabled; }, {}},
    };
};

} // namespace

std::unique_ptr<FeatureWiring> previewsWiring(WiringContext& context) {
    return std::make_unique<PreviewsWiring>(context);
}

} // namespace velto
