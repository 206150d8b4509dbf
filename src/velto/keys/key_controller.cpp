/*
 * Runs the key engine only while some feature needs it and the Accessibility trust is there, and
 * passes the engine's reports on to the installed handlers. Changes of need, configuration or
 * trust meet in apply(), which starts, refreshes or stops the engine and announces a new status.
 * The leader keys, source id, slash handlers and settings are also kept here, because each engine
 * is created afresh and startEngine() has to hand them over. Reports come back through
 * engineCallbacks() on the main queue.
 */
#include "velto/keys/key_controller.h"

#include "platform/accessibility_trust.h"
#include "platform/key_event_tap.h"
#include "velto/desktop/accessibility_watcher.h"
#include "velto/desktop/input_manager.h"

#include <QPointer>


namespace velto {
namespace {

// The engine lower-cases typed characters before it looks them up, so a command key "A" has to be
// stored as "a" to match.
std::u16string leaderKey(const QString& key) {
    return key.toLower().toStdU16String();
}

} // namespace

KeyController::KeyController(const KeyConfig& config, KeyControllerServices services)
    : services_(std::move(services))
    , config_(config) {
    // The reported value is ignored: apply() asks for the trust itself and weighs it together with
    // the needs.
    accessibilityWatcher_ = std::make_unique<AccessibilityWatcher>(services_.trust, services_.scheduler,
                                                                   [this](bool) { apply(); });
    apply();
}

KeyController::~KeyController() {
    // Waits for the engine's thread to end. Reports still queued after that find the QPointer of
    // engineCallbacks() empty and do nothing.
    if (engine_)
        engine_->stop();
}

void KeyController::update(const KeyConfig& config) {
    if (config == config_)
        return;
    config_ = config;
    apply();
}

void KeyController::updateLeader(bool enabled, ModifierKey key, const std::vector<LeaderCommand>& commands) {
    cachedLeaderEnabled_ = enabled;
    cachedLeaderKey_ = key;
    // Holding the leader key runs a command of the top level at once; a submenu, or a key inside one, could
    // not act there, so such keys pass.
    std::set<std::u16string> keys;
    for (const LeaderCommand& command : commands) {
        if (!std::holds_alternative<LeaderAction::Submenu>(command.action.value))
            keys.insert(leaderKey(command.key));
    }
    // Copied before the set is moved into the engine below; the copy serves the next engine.
    cachedLeaderKeys_ = keys;
    if (engine_) {
        engine_->setLeaderEnabled(enabled);
        engine_->setLeaderKey(key);
        engine_->setLeaderKeys(std::move(keys));
    }
}

void KeyController::updateCurrentSourceId(const QString& id) {
    cachedSourceId_ = id;
    if (engine_)
        engine_->setCurrentSourceId(id.toStdString());
}

void KeyController::setSlashHandlers(const std::optional<SlashHandlers>& handlers) {
    slashHandlers_ = handlers;
    if (handlers && engine_)
        engine_->setSlashHandlers(*handlers);
}

void KeyController::setHandlers(Handlers handlers) {
    handlers_ = std::move(handlers);
}

void KeyController::setGesturesNeeded(bool needed) {
    // std::exchange returns the old value, so apply() runs only when the need really changes.
    if (std::exchange(gesturesNeeded_, needed) != needed)
        apply();
}

void KeyController::setActivityNeeded(bool needed) {
    if (std::exchange(activityNeeded_, needed) == needed)
        return;
    // Told here because the refresh of a running engine in startEngine() does not pass this flag
    // on; a new engine gets it there.
    if (engine_)
        engine_->setReportsActivity(needed);
    apply();
}

void KeyController::setSlashSwitchNeeded(bool needed) {
    if (std::exchange(slashSwitchNeeded_, needed) != needed)
        apply();
}

void KeyController::setPushToTalk(bool on) {
    // Push-to-talk is no reason of its own to run the engine, so a change only refreshes the
    // settings of a running one and apply() is not called.
    if (std::exchange(pushToTalk_, on) != on && engine_)
        engine_->setSettings(engineSettings());
}

void KeyController::setSwallowEscape(bool swallow) {
    if (engine_)
        engine_->setSwallowEscape(swallow);
}

void KeyController::requestLineReset() {
    if (engine_)
        engine_->requestLineReset();
}

void KeyController::setLeaderActive(bool active) {
    if (engine_)
        engine_->setLeaderActive(active);
}

void KeyController::letGoWhile(const std::function<void()>& stopped) {
    // Remembered now, since engine_ is empty by the time the restart is decided. status_ is left
    // alone, so a restart that succeeds announces no change.
    const bool running = engine_ != nullptr;
    if (running) {
        engine_->stop();
        engine_.reset();
        heldKeys_.clear();
    }
    stopped();
    // A new engine: the keys held before the stop may have come up meanwhile, unseen.
    if (running)
        apply();
}

void KeyController::setActionTyping(bool typing) {
    if (engine_)
        engine_->setActionTyping(typing);
}

void KeyController::apply() {
    // One reason is enough: with no key remapped but gestures needed, the engine still runs. The
    // trust is asked for only when there is a reason, so an unneeded engine shows as off, not as
    // needing Accessibility.
    const bool needed = !config_.remapped().empty() || gesturesNeeded_ || activityNeeded_ || slashSwitchNeeded_;
    Status status = Status::off;
    if (!needed)
        status = Status::off;
    else if (!services_.trust.isTrusted())
        status = Status::needsAccessibility;
    else
        status = startEngine() ? Status::running : Status::failed;
    // The need or the trust has gone. The held keys are forgotten with the engine, which can no
    // longer report their release; holdsKey() would otherwise stay true.
    if (status != Status::running && engine_) {
        engine_->stop();
        engine_.reset();
        heldKeys_.clear();
    }
    // A refresh that leaves the engine running ends here, without a log line or a signal.
    if (status == status_)
        return;
    status_ = status;
    services_.print(QStringLiteral("Key engine           : ") + rawName(status));
    emit didChange();
}

Subscription KeyController::onChange(std::function<void()> handler) {
    // The controller is also the connection's context, so the connection ends with it at the
    // latest; disconnecting it after that does nothing.
    const QMetaObject::Connection connection =
        connect(this, &KeyController::didChange, this, std::move(handler));
    return Subscription([connection] { QObject::disconnect(connection); });
}

KeyEngine::Settings KeyController::engineSettings() const {
    KeyEngine::Settings settings;
    settings.remapped = config_.remapped();
    settings.tapMax = std::chrono::milliseconds(config_.tapMaxMs);
    settings.doubleTapWindow = std::chrono::milliseconds(config_.doubleTapMs);
    settings.pushToTalk = pushToTalk_;
    return settings;
}

// Succeeds at once for a running engine after refreshing it. Otherwise the new engine stays in a
// local until it has started, so after a failure engine_ is still empty and the next apply() tries
// again from the beginning.
bool KeyController::startEngine() {
    if (engine_) {
        // A running engine is refreshed in place and keeps its gesture and slash-tracking state.
        engine_->setSettings(engineSettings());
        if (slashHandlers_)
            engine_->setSlashHandlers(*slashHandlers_);
        return true;
    }
    auto engine = KeyEngine::create(engineSettings(), engineCallbacks(), services_.taps.create(),
                                    services_.mainQueue, services_.scheduler);
    // Everything from here to start() is set beforehand, so that the first key the engine handles
    // is already judged by it.
    engine->setReportsActivity(activityNeeded_);
    if (slashHandlers_)
        engine->setSlashHandlers(*slashHandlers_);
    // Asked for only while updateCurrentSourceId() has brought no id; the answer is kept for later
    // engines too.
    if (cachedSourceId_.isEmpty()) {
        if (const std::optional<QString> current = services_.inputs.currentSourceId())
            cachedSourceId_ = *current;
    }
    engine->setCurrentSourceId(cachedSourceId_.toStdString());
    engine->setLeaderEnabled(cachedLeaderEnabled_);
    engine->setLeaderKey(cachedLeaderKey_);
    engine->setLeaderKeys(cachedLeaderKeys_);
    if (!engine->start())
        return false;
    engine_ = std::move(engine);
    return true;
}

KeyEngine::Callbacks KeyController::engineCallbacks() {
    // The engine's reports arrive through the main queue and may outlive the controller.
    const QPointer<KeyController> self(this);
    KeyEngine::Callbacks callbacks;
    callbacks.onGesture = [self](const KeyGesture& gesture) {
        if (self)
            self->received(gesture);
    };
    callbacks.onEscape = [self] {
        if (self && self->handlers_.escape)
            self->handlers_.escape();
    };
    callbacks.onActivity = [self] {
        if (self && self->handlers_.activity)
            self->handlers_.activity();
    };
    callbacks.onLeaderKey = [self](const std::optional<std::u16string>& characters, std::uint16_t keyCode,
                                   const std::optional<std::u16string>& latinCharacters) {
        if (!self || !self->handlers_.leader)
            return;
        // Absent text stays absent instead of becoming an empty string, so the handler can tell
        // that the key gave no characters.
        const auto text = [](const std::optional<std::u16string>& typed) {
            return typed ? std::optional<QString>(QString::fromStdU16String(*typed)) : std::nullopt;
        };
        self->handlers_.leader(text(characters), keyCode, text(latinCharacters));
    };
    callbacks.onModifierDown = [self](ModifierKey key) {
        if (self)
            self->modifierDown(key);
    };
    callbacks.onModifierUp = [self](ModifierKey key) {
        if (self)
            self->modifierUp(key);
    };
    // A click or another modifier ends a running dictation this way. An ordinary key typed
    // meanwhile sends no such report, so dictation goes on.
    callbacks.onModifierInterrupt = [self] {
        if (self)
            self->endPushToTalk();
    };
    callbacks.onPushToTalkStart = [self] {
        if (self)
            self->startPushToTalk();
    };
    return callbacks;
}

void KeyController::received(const KeyGesture& gesture) {
    // Stored before the handler runs, so that lastGesture() already names this gesture when the
    // handler asks.
    lastGesture_ = LastGesture{gesture, services_.scheduler.clock().currentDateTime()};
    services_.print(QStringLiteral("Gesture              : ") + QString::fromStdString(gestureLabel(gesture)));
    if (handlers_.gesture)
        handlers_.gesture(gesture);
    emit didChange();
}

void KeyController::modifierDown(ModifierKey key) {
    heldKeys_.insert(key);
}

void KeyController::modifierUp(ModifierKey key) {
    // Erased before dictation stops, so that a stop handler that calls holdsKey() no longer counts
    // this key.
    heldKeys_.erase(key);
    if (key == ModifierKey::rightOption)
        endPushToTalk();
}

void KeyController::startPushToTalk() {
    isPushToTalkHeld_ = true;
    if (handlers_.voicePushToTalkStart)
        handlers_.voicePushToTalkStart();
}

void KeyController::endPushToTalk() {
    // An interruption and the later release of right Option both come here; clearing the flag in
    // the same step lets only the first of them call the stop handler. A release without a started
    // dictation calls nothing.
    if (!std::exchange(isPushToTalkHeld_, false))
        return;
    if (handlers_.voicePushToTalkStop)
        handlers_.voicePushToTalkStop();
}

} // namespace velto

#include "moc_key_controller.cpp"
