#include "velto/app/wiring/controller_wiring.h"
#include "velto/app/wiring/feature_list.h"

namespace velto {
namespace {

// Dictation: started and stopped by its gesture, its hot key, holding right Option and leader mode (each by
// its own rule in the controller), cancelled by Escape while it runs, its transcript polished when polish
// says so and then recorded in the clipboard history, and Escape captured from the key engine while it
// records. Switched off, it drops what runs.
class VoiceWiring final : public ControllerWiring<Dictation, VoiceConfig> {
public:
    explicit VoiceWiring(WiringContext& context)
        : ControllerWiring(context, &Controllers::voice, &Config::voice) {}

    void link() override {
        Dictation* voice = controller();
        if (!voice)
            return;
        const Controllers& c = context_.controllers;
        Dictation::Hooks hooks;
        hooks.captureEscape = [keys = c.keys.get()](bool capture) {
            if (keys)
                keys->setSwallowEscape(capture);
        };
        hooks.transform = [polish = c.polish.get()](const QString& transcript,
                                                    std::function<void(const QString&)> done) {
            if (polish)
                polish->polishTranscript(transcript, std::move(done));
            else
                done(transcript);
        };
        hooks.willTransform = [polish = c.polish.get()] { return polish && polish->polishesTranscripts(); };
        hooks.onTranscript = [clipboard = c.clipboard.get()](const QString& transcript) {
            if (clipboard)
                clipboard->recordVoice(transcript);
        };
        voice->setHooks(std::move(hooks));
    }

    void addTriggers(const Config& config, Triggers& triggers) const override {
        Dictation* voice = controller();
        if (!voice)
            return;
        triggers.addTriggered(HotKeyId::voice, config.voice, [voice] { voice->hotKeyPressed(); });
        triggers.pushToTalk = config.voice.enabled && config.voice.holdToTalk;
    }

    bool take(const KeyReport& report, const Config&) override {
        Dictation* voice = controller();
        if (!voice)
            return false;
        switch (report.kind) {
        case KeyReport::Kind::gesture:
            return voice->handle(report.gesture);
        case KeyReport::Kind::escape:
            if (voice->state() == Dictation::State::idle)
                return false;
            voice->cancel();
            return true;
        case KeyReport::Kind::pushToTalkStarted:
            voice->pushToTalkStarted();
            return true;
        case KeyReport::Kind::pushToTalkEnded:
            voice->pushToTalkEnded();
            return true;
        default:
            return false;
        }
    }

    bool isBusy() const override { return controller() && controller()->state() != Dictation::State::idle; }

private:
    std::unique_ptr<Dictation> make(const VoiceConfig& section) override {
        return context_.factory.makeVoice(section);
    }
    void handOn(Dictation& voice, const VoiceConfig& section) override {
        voice.setConfig(section);
        if (!section.enabled)
            voice.cancel();
    }
};

} // namespace

std::unique_ptr<FeatureWiring> voiceWiring(WiringContext& context) {
    return std::make_unique<VoiceWiring>(context);
}

} // namespace velto
