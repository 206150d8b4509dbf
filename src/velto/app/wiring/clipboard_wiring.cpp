#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"
#include "velto/config/triggers.h"

namespace velto {
namespace {

// Clipboard history: its panel opened and closed by its gesture, its hot key and leader mode, and the
// pasteboard looked at while the user types, which the key engine reports only while the history is on.
class ClipboardWiring final : public ControllerWiring<ClipboardHistory, ClipboardConfig> {
public:
    explicit ClipboardWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::clipboard, &Config::clipboard) {}

    void addTriggers(const Config& config, Triggers& triggers) const override {
        ClipboardHistory* clipboard = controller();
        if (!clipboard)
            return;
        triggers.addTriggered(HotKeyId::clipboard, config.clipboard, [clipboard] { clipboard->toggle(); });
        triggers.activity |= config.clipboard.enabled;
    }

    bool take(const KeyReport& report, const Config& running) override {
        ClipboardHistory* clipboard = controller();
        if (!clipboard)
            return false;
        switch (report.kind) {
        case KeyReport::Kind::gesture:
            if (!running.clipboard.enabled || !starts(running.clipboard, report.gesture))
                return false;
            clipboard->toggle();
            return true;
        case KeyReport::Kind::activity:
            clipboard->checkPasteboard();
            return true;
        default:
            return false;
        }
    }

private:
    std::unique_ptr<ClipboardHistory> make(const ClipboardConfig& section) override {
        return context_.factory.makeClipboard(section);
    }
    void handOn(ClipboardHistory& clipboard, const ClipboardConfig& section) override {
        clipboard.update(section);
    }
};

} // namespace

std::unique_ptr<FeatureWiring> clipboardWiring(WiringContext& context) {
    return std::make_unique<ClipboardWiring>(context);
}

} // namespace velto
