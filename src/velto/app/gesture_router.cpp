#include "velto/app/gesture_router.h"

#include "velto/app/controllers.h"
#include "velto/config/triggers.h"

namespace velto {

GestureRouter::GestureRouter(const Controllers& controllers, std::function<const Config&()> config)
    : controllers_(controllers)
    , config_(std::move(config)) {
}

void GestureRouter::gesture(const KeyGesture& gesture) {
    const Config& config = config_();
    if (LeaderMode* leader = controllers_.leader.get();
        leader && config.leader.enabled && gesture.key == config.leader.key) {
        if (gesture.kind == TapKind::doubleTap)
            leader->enterSticky();
        else if (leader->isActive())
            leader->exit();
        else
            leader->enter();
        return;
    }
    if (controllers_.voice && controllers_.voice->handle(gesture))
        return;
    if (controllers_.polish && config.polish.enabled && starts(config.polish, gesture)) {
        controllers_.polish->trigger();
        return;
    }
    if (controllers_.clipboard && config.clipboard.enabled && starts(config.clipboard, gesture))
        controllers_.clipboard->toggle();
}

void GestureRouter::escape() {
    if (controllers_.leader && controllers_.leader->isActive()) {
        controllers_.leader->exit();
    } else if (controllers_.voice && controllers_.voice->state() != Dictation::State::idle) {
        controllers_.voice->cancel();
    } else if (controllers_.polish) {
        controllers_.polish->cancel();
    }
}

void GestureRouter::leaderKey(const std::optional<QString>& characters, quint16 keyCode) {
    if (!controllers_.leader)
        return;
    controllers_.leader->handleKey(characters, keyCode);
}

void GestureRouter::pushToTalkStarted() {
    if (controllers_.voice)
        controllers_.voice->pushToTalkStarted();
}

void GestureRouter::pushToTalkEnded() {
    if (controllers_.voice)
        controllers_.voice->pushToTalkEnded();
}

} // namespace velto
