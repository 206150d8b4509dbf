#include "velto/app/controller_links.h"

#include "platform/focused_application.h"
#include "platform/input_sources.h"
#include "velto/app/controllers.h"
#include "velto/app/gesture_router.h"
#include "velto/desktop/input_manager.h"

namespace velto {

ControllerLinks::ControllerLinks(Controllers& controllers, GestureRouter& router, InputManager& inputs,
                                 InputSources& system, const FocusedApplication& focus)
    : controllers_(controllers) {
    if (controllers_.keys && controllers_.slashSwitch)
        controllers_.keys->setSlashHandlers(controllers_.slashSwitch->makeKeyEngineHandlers());
    linkInputSources(inputs, system, focus);
    linkVoiceAndPolish();
    linkLeader();
    linkKeys(router);
}

void ControllerLinks::focusMoved() {
    if (controllers_.keys)
        controllers_.keys->requestLineReset();
}

void ControllerLinks::activeContextChanged(const QString& bundleId, const std::optional<QString>& command) {
    if (controllers_.slashSwitch)
        controllers_.slashSwitch->updateActiveContext(bundleId, command);
    if (controllers_.keys)
        controllers_.keys->requestLineReset();
}

void ControllerLinks::sourceChanged(const QString& sourceId) {
    if (controllers_.keys)
        controllers_.keys->updateCurrentSourceId(sourceId);
}

void ControllerLinks::linkInputSources(InputManager& inputs, InputSources& system,
                                       const FocusedApplication& focus) {
    KeyEngineControl* keys = controllers_.keys.get();
    SlashSwitching* slash = controllers_.slashSwitch.get();
    if (slash) {
        if (const std::optional<ApplicationTarget> frontmost = focus.application();
            frontmost && frontmost->bundleId)
            slash->updateActiveContext(*frontmost->bundleId, std::nullopt);
    }
    if (!keys)
        return;
    // A switch the user makes by hand, which the daemon does not see.
    sourceChanges_ = system.onCurrentSourceChanged([keys, &inputs] {
        if (const std::optional<QString> current = inputs.currentSourceId())
            keys->updateCurrentSourceId(*current);
    });
    if (const std::optional<QString> current = inputs.currentSourceId())
        keys->updateCurrentSourceId(*current);
}

void ControllerLinks::linkVoiceAndPolish() {
    KeyEngineControl* keys = controllers_.keys.get();
    TextPolish* polish = controllers_.polish.get();
    ClipboardHistory* clipboard = controllers_.clipboard.get();
    const auto captureEscape = [keys](bool capture) {
        if (keys)
            keys->setSwallowEscape(capture);
    };
    if (polish)
        polish->setCaptureEscape(captureEscape);
    if (!controllers_.voice)
        return;
    Dictation::Hooks hooks;
    hooks.captureEscape = captureEscape;
    hooks.transform = [polish](const QString& transcript, std::function<void(const QString&)> done) {
        if (polish)
            polish->polishTranscript(transcript, std::move(done));
        else
            done(transcript);
    };
    hooks.willTransform = [polish] { return polish && polish->polishesTranscripts(); };
    hooks.onTranscript = [clipboard](const QString& transcript) {
        if (clipboard)
            clipboard->recordVoice(transcript);
    };
    controllers_.voice->setHooks(std::move(hooks));
}

void ControllerLinks::linkLeader() {
    if (!controllers_.leader)
        return;
    Dictation* voice = controllers_.voice.get();
    TextPolish* polish = controllers_.polish.get();
    ClipboardHistory* clipboard = controllers_.clipboard.get();
    LeaderMode::Hooks hooks;
    hooks.onVoice = [voice] {
        if (voice)
            voice->start();
    };
    hooks.onPolish = [polish] {
        if (polish)
            polish->trigger();
    };
    hooks.onClipboard = [clipboard] {
        if (clipboard)
            clipboard->toggle();
    };
    controllers_.leader->setHooks(std::move(hooks));
    // The one place that tells the key engine whether to capture keys for leader mode, so an exit the mode
    // makes itself (its time-out, a clicked row) does not leave the engine swallowing the next key.
    if (KeyEngineControl* keys = controllers_.keys.get())
        controllers_.leader->setActiveChanged([keys](bool active) { keys->setLeaderActive(active); });
}

void ControllerLinks::linkKeys(GestureRouter& router) {
    if (!controllers_.keys)
        return;
    ClipboardHistory* clipboard = controllers_.clipboard.get();
    KeyEngineControl::Handlers handlers;
    handlers.gesture = [&router](const KeyGesture& gesture) { router.gesture(gesture); };
    handlers.escape = [&router] { router.escape(); };
    handlers.activity = [clipboard] {
        if (clipboard)
            clipboard->checkPasteboard();
    };
    handlers.leader = [&router](const std::optional<QString>& characters, quint16 keyCode) {
        router.leaderKey(characters, keyCode);
    };
    handlers.voicePushToTalkStart = [&router] { router.pushToTalkStarted(); };
    handlers.voicePushToTalkStop = [&router] { router.pushToTalkEnded(); };
    controllers_.keys->setHandlers(std::move(handlers));
}

} // namespace velto
