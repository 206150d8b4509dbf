#include "velto/keys/key_engine.h"

#include "base/main_queue.h"
#include "base/scheduler.h"
#include "platform/virtual_keys.h"

#include <unicode/ustring.h>

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace velto {
namespace {

using namespace std::chrono_literals;

// What the engine relies on about each right-hand modifier key.
struct ModifierKeyFacts {
    ModifierKey key;
    std::uint16_t keyCode;
    EventFlags deviceBit;
    // The device bit and the key code of the left-hand key with the same modifier.
    EventFlags twinBit;
    std::uint16_t twinKeyCode;
    EventFlags ownFlag;
};

constexpr ModifierKeyFacts modifierKeyFacts[] = {
    {ModifierKey::rightCommand, VirtualKey::rightCommand, EventFlag::rightCommandKey,
     EventFlag::leftCommandKey, VirtualKey::leftCommand, EventFlag::command},
    {ModifierKey::rightOption, VirtualKey::rightOption, EventFlag::rightOptionKey, EventFlag::leftOptionKey,
     VirtualKey::leftOption, EventFlag::option},
};

const ModifierKeyFacts& factsOf(ModifierKey key) {
    return key == ModifierKey::rightCommand ? modifierKeyFacts[0] : modifierKeyFacts[1];
}

std::optional<ModifierKey> modifierKeyOfCode(std::uint16_t keyCode) {
    for (const ModifierKeyFacts& facts : modifierKeyFacts) {
        if (facts.keyCode == keyCode)
            return facts.key;
    }
    return std::nullopt;
}

// A key pressed with any of these is not captured by holding the leader key.
constexpr EventFlags holdAndPressExcluded = EventFlag::shift | EventFlag::control | EventFlag::option;

// While right Command is a Hyper or Meh key, these keys keep working as Command shortcuts.
bool isCommandBypassKey(std::uint16_t keyCode) {
    return keyCode == VirtualKey::i || keyCode == VirtualKey::comma || keyCode == VirtualKey::deleteBackward;
}

bool isKeyEvent(InputEventType type) {
    return type == InputEventType::keyDown || type == InputEventType::keyUp ||
           type == InputEventType::flagsChanged;
}

// The lower-cased characters. ICU's full case mapping works on any thread and needs no locale; ASCII, what
// keys mostly type, is lower-cased here.
std::u16string lowerCased(const std::u16string& text) {
    if (std::ranges::all_of(text, [](char16_t c) { return c < 0x80; })) {
        std::u16string lower = text;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        }
        return lower;
    }
    std::u16string lower(text.size() * 3, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                     reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), "", &status);
    if (U_FAILURE(status))
        return text;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
}

constexpr auto activityInterval = 250ms;
// Timeouts closer together than this form one burst; after the third in a burst the tap rests longer.
constexpr auto timeoutBurst = 2s;
constexpr auto timeoutRetry = 100ms;
constexpr auto timeoutBurstRetry = 1s;
constexpr int timeoutsBeforeLongRetry = 3;
constexpr auto secureInputRetry = 1s;
// The program types its own slash a few milliseconds after it consumed the user's; keys are held back no
// longer than this for it, should it never come (the slash switching gone meanwhile).
constexpr auto ownSlashWait = 1s;
// A restore takes effect within milliseconds, as fast as the system switches; keys are read in the source it
// brings back no longer than this after it was sent, should its end never be told (the slash switching gone
// meanwhile).
constexpr auto restoreWait = 1s;
// The main thread handles a key captured in leader mode within milliseconds, on a loaded machine within some
// hundreds; the key after it waits for that as long as the tap lets a key wait for its verdict, and is then
// judged by what the engine knows, so that a main thread that never answers holds no key for good.
constexpr auto leaderKeyHandlingWait = 1s;

} // namespace

std::shared_ptr<KeyEngine> KeyEngine::create(Settings settings, Callbacks callbacks,
                                             std::unique_ptr<KeyEventTap> tap, MainQueue& mainQueue,
                                             Scheduler& scheduler) {
    return std::shared_ptr<KeyEngine>(
        new KeyEngine(std::move(settings), std::move(callbacks), std::move(tap), mainQueue, scheduler));
}

KeyEngine::KeyEngine(Settings settings, Callbacks callbacks, std::unique_ptr<KeyEventTap> tap,
                     MainQueue& mainQueue, Scheduler& scheduler)
    : callbacks_(std::make_shared<const Callbacks>(std::move(callbacks)))
    , tap_(std::move(tap))
    , mainQueue_(mainQueue)
    , scheduler_(scheduler)
    , sharedSettings_(std::move(settings)) {}

KeyEngine::~KeyEngine() {
    stop();
}

bool KeyEngine::start() {
    if (!tap_->open())
        return false;
    write(stopping_, false);
    try {
        // The thread holds no reference: stop(), which the destructor calls, waits for it to end.
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "Velto.KeyEngine");
            tap_->run(*this);
            noteTapRun(tapEnded_);
        });
    } catch (const std::system_error&) {
        tap_->stop();
        return false;
    }
    // The engine is said to run once its grabs and remaps are on the server, not when its thread has merely
    // begun: a key typed in between would reach the window as if no engine ran.
    std::unique_lock guard(lock_);
    tapRunChanged_.wait(guard, [this] { return tapStarted_ || tapEnded_; });
    return tapStarted_;
}

void KeyEngine::stop() {
    // A key waiting for the main thread, which is here, waits no longer.
    write(stopping_, true);
    leaderKeysHandledChanged_.notify_all();
    tap_->stop();
    if (thread_.joinable())
        thread_.join();
    // The tap has let go of everything: a restore still waiting for the hold is not lost.
    sendRestoresAfterHold();
}

template <typename Field, typename Value> void KeyEngine::write(Field& field, Value value) {
    {
        const std::lock_guard guard(lock_);
        field = std::move(value);
        ++sharedVersion_;
    }
    tap_->wake();
}

bool KeyEngine::copySharedFields(bool takeLineReset) {
    const std::lock_guard guard(lock_);
    const bool lineReset = takeLineReset && std::exchange(sharedNeedsLineReset_, false);
    if (shared_.version == sharedVersion_)
        return lineReset;
    shared_.version = sharedVersion_;
    shared_.settings = sharedSettings_;
    shared_.slashHandlers = sharedSlashHandlers_;
    shared_.swallowEscape = sharedSwallowEscape_;
    shared_.reportsActivity = sharedReportsActivity_;
    shared_.currentSourceId = sharedCurrentSourceId_;
    shared_.leaderActive = sharedIsLeaderActive_;
    shared_.leaderKeys = sharedLeaderKeys_;
    shared_.leaderEnabled = sharedLeaderEnabled_;
    shared_.leaderKey = sharedLeaderKey_;
    shared_.slashesGivenUp = sharedSlashesGivenUp_;
    shared_.restoresEnded = sharedRestoresEnded_;
    shared_.actionTyping = sharedActionTyping_;
    shared_.leaderKeysHandled = sharedLeaderKeysHandled_;
    shared_.rightOptionHold = sharedRightOptionHold_;
    settledSlashes_ = std::max(settledSlashes_, shared_.slashesGivenUp);
    return lineReset;
}

void KeyEngine::setSettings(const Settings& settings) {
    write(sharedSettings_, settings);
}

void KeyEngine::setSlashHandlers(const SlashHandlers& handlers) {
    write(sharedSlashHandlers_, handlers);
}

void KeyEngine::setSwallowEscape(bool swallow) {
    write(sharedSwallowEscape_, swallow);
}

void KeyEngine::setReportsActivity(bool reports) {
    write(sharedReportsActivity_, reports);
}

void KeyEngine::setCurrentSourceId(const std::string& sourceId) {
    write(sharedCurrentSourceId_, sourceId);
}

void KeyEngine::requestLineReset() {
    write(sharedNeedsLineReset_, true);
}

void KeyEngine::setLeaderActive(bool active) {
    write(sharedIsLeaderActive_, active);
}

void KeyEngine::setLeaderEnabled(bool enabled) {
    write(sharedLeaderEnabled_, enabled);
}

void KeyEngine::setLeaderKey(ModifierKey key) {
    write(sharedLeaderKey_, key);
}

void KeyEngine::setLeaderKeys(std::set<std::u16string> keys) {
    write(sharedLeaderKeys_, std::make_shared<const std::set<std::u16string>>(std::move(keys)));
}

void KeyEngine::setActionTyping(bool typing) {
    write(sharedActionTyping_, typing);
}

template <typename Call> void KeyEngine::send(Call call) {
    mainQueue_.post([callbacks = callbacks_, call = std::move(call)] { call(*callbacks); });
}

KeyEngine::Time KeyEngine::now() const {
    return scheduler_.clock().now().time_since_epoch();
}

TapVerdict KeyEngine::handle(const InputEvent& event) {
    if (copySharedFields(true))
        slash_.lineReset();

    switch (event.type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown:
        slash_.clickReset();
        interruptModifiers();
        return {false, applyHeldFlags(event)};
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseUp:
        noteActivity();
        return TapVerdict::passed(event);
    case InputEventType::keyDown:
        return keyDown(event);
    case InputEventType::keyUp:
        if (swallowingEscapeUp_ && event.keyCode == VirtualKey::escape) {
            swallowingEscapeUp_ = false;
            return TapVerdict::swallowed(event);
        }
        noteActivity();
        if (switchingSlashDown_ == event.keyCode)
            switchingSlashDown_.reset();
        if (capturedKeysDown_.erase(event.keyCode) > 0)
            return TapVerdict::swallowed(event);
        return {false, applyHeldFlags(event)};
    case InputEventType::flagsChanged:
        noteActivity();
        return modifierChanged(event);
    case InputEventType::tapDisabledByTimeout:
        recoverFromTimeout();
        return TapVerdict::passed(event);
    case InputEventType::tapDisabledByUserInput:
        recoverFromUserInput();
        return TapVerdict::passed(event);
    }
    return TapVerdict::passed(event);
}

void KeyEngine::awaitLeaderKeysHandled() {
    if (!shared_.leaderActive || shared_.leaderKeysHandled >= leaderKeysCaptured_)
        return;
    {
        std::unique_lock guard(lock_);
        leaderKeysHandledChanged_.wait_for(guard, leaderKeyHandlingWait, [this] {
            return stopping_ || sharedLeaderKeysHandled_ >= leaderKeysCaptured_;
        });
    }
    copySharedFields(false);
}

TapVerdict KeyEngine::keyDown(const InputEvent& event) {
    awaitLeaderKeysHandled();
    const bool bypass = held_ && held_->key == ModifierKey::rightCommand && isCommandBypassKey(event.keyCode);
    const bool leaderActive = shared_.leaderActive;

    // Leader capture: every key while leader mode is active; the menu's keys while the remapped leader key
    // is held without Shift, Control or Option. Only a key that was held back can be captured.
    const bool considered = !bypass && event.heldBack &&
                            (leaderActive || (shared_.leaderEnabled && held_ && held_->key == shared_.leaderKey &&
                                              !(event.flags & holdAndPressExcluded)));
    if (considered) {
        const auto isLeaderKey = [&](const std::u16string& characters) {
            return !characters.empty() && shared_.leaderKeys->contains(lowerCased(characters));
        };
        const bool capture = event.characters.empty()
                                 ? leaderActive
                                 : leaderActive || isLeaderKey(event.characters) || isLeaderKey(event.latinCharacters);
        if (capture) {
            const auto present = [](const std::u16string& text) {
                return text.empty() ? std::nullopt : std::optional<std::u16string>(text);
            };
            send([characters = present(event.characters), keyCode = event.keyCode,
                  latin = present(event.latinCharacters)](const Callbacks& c) {
                c.onLeaderKey(characters, keyCode, latin);
            });
            capturedKeysDown_.insert_or_assign(event.keyCode, leaderActive);
            if (leaderActive) {
                // Sent after the key itself: by then the main thread has started what the key chose.
                mainQueue_.post([engine = weak_from_this(), key = ++leaderKeysCaptured_] {
                    if (const std::shared_ptr<KeyEngine> alive = engine.lock()) {
                        alive->write(alive->sharedLeaderKeysHandled_, key);
                        alive->leaderKeysHandledChanged_.notify_all();
                    }
                });
            }
            noteActivity();
            interruptModifiers();
            return TapVerdict::swallowed(event);
        }
    }
    // A captured key held on after its command ended the mode: its repeats go to no window, as its press did.
    if (const auto captured = capturedKeysDown_.find(event.keyCode); captured != capturedKeysDown_.end()) {
        if (event.autorepeat)
            return TapVerdict::swallowed(event);
        capturedKeysDown_.erase(captured);
    }

    if (event.userData == syntheticSlashMarker) {
        noteActivity();
        interruptByKey();
        const EventFlags flags = applyHeldFlags(event);
        // The keys typed since the consumed slash were held back and come after this one, as counted.
        if (settledSlashes_ < consumedSlashes_)
            ++settledSlashes_;
        else
            slash_.ownSlashSeen();
        return {false, flags};
    }

    if (event.keyCode == VirtualKey::escape && shared_.swallowEscape && event.heldBack) {
        if (!event.autorepeat)
            send([](const Callbacks& c) { c.onEscape(); });
        swallowingEscapeUp_ = true;
        return TapVerdict::swallowed(event);
    }

    // The repeats of a slash that switches: one slash for the press, and the repeats once the target is
    // current, as any slash typed in it. A key pressed after it ends its repeats.
    if (switchingSlashDown_ != event.keyCode)
        switchingSlashDown_.reset();
    if (event.autorepeat && switchingSlashDown_ == event.keyCode &&
        judgedSourceId() != shared_.slashHandlers.targetInputSource()) {
        TapVerdict verdict = TapVerdict::swallowed(event);
        verdict.releasePasses = true;
        return verdict;
    }

    if (trackSlash(event)) {
        switchingSlashDown_ = event.keyCode;
        // Its repeats would type that other character once the target is current (a bar for the Russian
        // layout's Shift+backslash): the tap types a slash for each instead.
        switchingSlashRepeatsTyped_ =
            !event.slashTargetCharacters.empty() && event.slashTargetCharacters != u"/";
        // Only the slash's press: its release, and the program's own slash in its place, go on to the window.
        TapVerdict verdict = TapVerdict::swallowed(event);
        verdict.releasePasses = true;
        verdict.replacedByOwnKey = true;
        return verdict;
    }

    noteActivity();
    interruptByKey();
    return {false, applyHeldFlags(event)};
}

bool KeyEngine::trackSlash(const InputEvent& event) {
    const SlashHandlers& handlers = shared_.slashHandlers;
    const std::string sourceId = judgedSourceId();
    const SlashTracker::SlashKey slashKey =
        SlashTracker::slashKeyOf(event.flags, event.characters, event.slashTargetCharacters);
    const SlashTracker::Outcome outcome =
        slash_.keyDown(event.keyCode, event.flags, slashKey, event.heldBack, handlers, sourceId);
    slashActive_ = slash_.wasActive();
    switch (outcome.request) {
    case SlashTracker::Outcome::Request::none:
        break;
    case SlashTracker::Outcome::Request::slash:
        // The controller takes back a restore that comes before the slash of a new command: it goes first.
        // The keys from here on are the command's; its Return brings back the source the slash switched from.
        sendRestoresAfterHold();
        restoresTakenBack_ = restoresAsked_;
        if (sourceId != handlers.targetInputSource())
            restoreSource_ = sourceId;
        mainQueue_.post([onSlash = handlers.onSlash, sourceId] { onSlash(sourceId); });
        break;
    case SlashTracker::Outcome::Request::enter:
        sendRestore(handlers.onEnter);
        break;
    case SlashTracker::Outcome::Request::cancel:
        sendRestore(handlers.onCancel);
        break;
    }
    if (outcome.swallow) {
        runLater(ownSlashWait, [slash = ++consumedSlashes_](KeyEngine& engine) {
            engine.write(engine.sharedSlashesGivenUp_, std::max(engine.sharedSlashesGivenUp_, slash));
        });
        noteActivity();
        interruptByKey();
    }
    return outcome.swallow;
}

void KeyEngine::sendRestore(const std::function<void(std::function<void()> ended)>& request) {
    std::function<void()> ended = [engine = weak_from_this(), restore = ++restoresAsked_] {
        if (const std::shared_ptr<KeyEngine> alive = engine.lock())
            alive->write(alive->sharedRestoresEnded_, std::max(alive->sharedRestoresEnded_, restore));
    };
    std::function<void()> send = [engine = weak_from_this(), request, ended] {
        if (const std::shared_ptr<KeyEngine> alive = engine.lock())
            alive->runLater(restoreWait, [ended](KeyEngine&) { ended(); });
        request(ended);
    };
    // The restore's delay counts from the end of the hold: the keys the hold kept, the Return among them, are
    // typed again only then, and would otherwise come in the layout restored before them, however late.
    if (keyboardHoldAsked_ || settledSlashes_ < consumedSlashes_)
        restoresAfterHold_.push_back(std::move(send));
    else
        mainQueue_.post(std::move(send));
}

bool KeyEngine::isRestoring() const {
    return restoreSource_ && std::max(shared_.restoresEnded, restoresTakenBack_) < restoresAsked_;
}

const std::string& KeyEngine::judgedSourceId() const {
    return isRestoring() ? *restoreSource_ : shared_.currentSourceId;
}

void KeyEngine::sendRestoresAfterHold() {
    for (std::function<void()>& request : restoresAfterHold_)
        mainQueue_.post(std::move(request));
    restoresAfterHold_.clear();
}

void KeyEngine::tapStarted() {
    noteTapRun(tapStarted_);
}

void KeyEngine::noteTapRun(bool& field) {
    {
        const std::lock_guard guard(lock_);
        field = true;
    }
    tapRunChanged_.notify_all();
}

void KeyEngine::keyboardHoldEnded() {
    keyboardHoldAsked_ = false;
    sendRestoresAfterHold();
}

void KeyEngine::interruptByKey() {
    recognizer_.interrupt();
    // Typing with right Option held (AltGr, a Meh chord, Hangul and the next letter typed quickly) is no
    // dictation's hold, while a dictation already started goes on.
    settleRightOptionHold(false);
}

void KeyEngine::interruptModifiers() {
    recognizer_.interrupt();
    settleRightOptionHold(false);
    send([](const Callbacks& c) { c.onModifierInterrupt(); });
}

void KeyEngine::rightOptionPressed() {
    std::uint64_t press = 0;
    {
        const std::lock_guard guard(lock_);
        press = ++sharedRightOptionPresses_;
        sharedRightOptionHold_ = RightOptionHold::undecided;
        shared_.rightOptionHold = sharedRightOptionHold_;
    }
    runLater(pushToTalkDelay, [press](KeyEngine& engine) { engine.pushToTalkDue(press); });
}

KeyEngine::RightOptionHold KeyEngine::settleRightOptionHold(bool released) {
    // Nothing to decide unless right Option is down, which only this thread tells.
    if (shared_.rightOptionHold == RightOptionHold::none)
        return RightOptionHold::none;
    const std::lock_guard guard(lock_);
    if (sharedRightOptionHold_ == RightOptionHold::undecided)
        sharedRightOptionHold_ = RightOptionHold::key;
    const RightOptionHold hold = sharedRightOptionHold_;
    if (released)
        sharedRightOptionHold_ = RightOptionHold::none;
    shared_.rightOptionHold = sharedRightOptionHold_;
    return hold;
}

HoldBackRequest::HeldBackPress KeyEngine::heldBackPress() const {
    using Press = HoldBackRequest::HeldBackPress;
    if (!rightOptionPressHeldBack_)
        return Press::none;
    switch (shared_.rightOptionHold) {
    case RightOptionHold::none:
        return Press::none;
    case RightOptionHold::undecided:
        return Press::undecided;
    case RightOptionHold::dictation:
        return Press::dropped;
    case RightOptionHold::key:
        return Press::typed;
    }
    return Press::none;
}

void KeyEngine::pushToTalkDue(std::uint64_t press) {
    {
        const std::lock_guard guard(lock_);
        if (press != sharedRightOptionPresses_ || sharedRightOptionHold_ != RightOptionHold::undecided)
            return;
        sharedRightOptionHold_ = RightOptionHold::dictation;
        ++sharedVersion_;
    }
    // The press held back for dictation is not typed: the tap learns it from the engine's next request.
    tap_->wake();
    callbacks_->onPushToTalkStart();
}

TapVerdict KeyEngine::modifierChanged(const InputEvent& event) {
    const std::optional<ModifierKey> key = modifierKeyOfCode(event.keyCode);
    const Settings& settings = shared_.settings;
    recognizer_.tapMax = settings.tapMax;
    recognizer_.doubleTapWindow = settings.doubleTapWindow;
    std::optional<EventFlags> remap;
    if (key) {
        if (const auto found = settings.remapped.find(*key); found != settings.remapped.end())
            remap = found->second;
    }
    if (!key) {
        // The left-hand twin of the key being tapped changes no modifier that is held: a program that types a
        // right-hand modifier key through XTest (xdotool) holds the twin around it.
        const std::optional<ModifierKey> tapped =
            recognizer_.pressed   ? std::optional(recognizer_.pressed->key)
            : recognizer_.lastTap ? std::optional(recognizer_.lastTap->key)
                                  : std::nullopt;
        if (!tapped || factsOf(*tapped).twinKeyCode != event.keyCode)
            interruptModifiers();
        return {false, applyHeldFlags(event)};
    }

    const Time time = now();
    TapVerdict verdict = remap ? TapVerdict::swallowed(event) : TapVerdict::passed(event);
    if (event.flags & factsOf(*key).deviceBit) {
        if (*key == ModifierKey::rightOption && settings.pushToTalk) {
            rightOptionPressed();
            // The press of a right Option that types no modifier would reach the window's input method, which
            // may act on it at once (Hangul toggles Korean input), though the hold may be dictation's.
            if (!remap && event.heldBack) {
                rightOptionPressHeldBack_ = true;
                verdict = TapVerdict::swallowed(event);
                verdict.releasePasses = true;
            } else if (!remap && event.missedHoldBack) {
                // It reaches the window all the same (another client had the keyboard): the hold is the key's.
                settleRightOptionHold(false);
            }
        }
        recognizer_.press(*key, time);
        if (remap)
            held_ = Held{*key, *remap};
        send([key = *key](const Callbacks& c) { c.onModifierDown(key); });
    } else {
        if (held_ && held_->key == *key)
            held_.reset();
        // Released before dictation started, the key was meant for the window.
        if (*key == ModifierKey::rightOption) {
            const RightOptionHold hold = settleRightOptionHold(true);
            verdict.typedOnce = std::exchange(rightOptionPressHeldBack_, false) && hold == RightOptionHold::key;
        }
        send([key = *key](const Callbacks& c) { c.onModifierUp(key); });
        if (const std::optional<KeyGesture> gesture = recognizer_.release(*key, time)) {
            {
                // Keys typed right after the gesture are captured (or not) before the main thread has
                // reacted: a double tap enters leader mode, a tap enters it or leaves it.
                const std::lock_guard guard(lock_);
                if (*key == sharedLeaderKey_ && sharedLeaderEnabled_) {
                    sharedIsLeaderActive_ = gesture->kind == TapKind::doubleTap || !sharedIsLeaderActive_;
                    ++sharedVersion_;
                    shared_.leaderActive = sharedIsLeaderActive_;
                }
            }
            send([gesture = *gesture](const Callbacks& c) { c.onGesture(gesture); });
        }
    }
    return verdict;
}

EventFlags KeyEngine::applyHeldFlags(const InputEvent& event) {
    if (!held_)
        return event.flags;
    const ModifierKeyFacts& facts = factsOf(held_->key);
    EventFlags flags = event.flags;
    if (isKeyEvent(event.type) && held_->key == ModifierKey::rightCommand && isCommandBypassKey(event.keyCode)) {
        const EventFlags fixed =
            event.keyCode == VirtualKey::i ? EventFlag::command | EventFlag::option : EventFlag::command;
        flags = (flags & ~EventFlag::modifiers) | fixed;
    } else if (flags & facts.deviceBit) {
        if (!(held_->flags & facts.ownFlag) && !(flags & facts.twinBit))
            flags &= ~facts.ownFlag;
        flags |= held_->flags;
    }
    if (!(flags & facts.deviceBit))
        held_.reset();
    return flags;
}

void KeyEngine::noteActivity() {
    if (!shared_.reportsActivity)
        return;
    {
        const std::lock_guard guard(lock_);
        if (!sharedReportsActivity_)
            return;
        if (activityScheduled_) {
            activitySinceScheduled_ = true;
            return;
        }
        activityScheduled_ = true;
    }
    runLater(activityInterval, [](KeyEngine& engine) { engine.reportActivity(); });
}

void KeyEngine::reportActivity() {
    bool repeat = false;
    {
        const std::lock_guard guard(lock_);
        repeat = activitySinceScheduled_ && sharedReportsActivity_;
        activitySinceScheduled_ = false;
        activityScheduled_ = repeat;
    }
    callbacks_->onActivity();
    if (repeat)
        runLater(activityInterval, [](KeyEngine& engine) { engine.reportActivity(); });
}

void KeyEngine::recoverFromTimeout() {
    const Time time = now();
    Time wait = timeoutRetry;
    if (time - lastTimeoutRecovery_ < timeoutBurst) {
        if (++recentTimeoutCount_ > timeoutsBeforeLongRetry)
            wait = timeoutBurstRetry;
    } else {
        recentTimeoutCount_ = 1;
    }
    lastTimeoutRecovery_ = time;
    runLater(wait, [](KeyEngine& engine) { engine.reenableTap(); });
}

void KeyEngine::recoverFromUserInput() {
    runLater(secureInputRetry, [](KeyEngine& engine) { engine.checkSecureInput(); });
}

void KeyEngine::checkSecureInput() {
    if (tap_->isSecureInputActive())
        runLater(secureInputRetry, [](KeyEngine& engine) { engine.checkSecureInput(); });
    else
        reenableTap();
}

void KeyEngine::reenableTap() {
    if (!tap_->isEnabled())
        tap_->enable();
}

void KeyEngine::runLater(Time delay, std::function<void(KeyEngine&)> call) {
    // The deferred work holds the engine weakly and does nothing once it is gone.
    auto run = [engine = weak_from_this(), call = std::move(call)] {
        if (const std::shared_ptr<KeyEngine> alive = engine.lock())
            call(*alive);
    };
    mainQueue_.post([&scheduler = scheduler_, delay, run = std::move(run)] {
        scheduler.schedule(std::chrono::duration_cast<Scheduler::Duration>(delay), run);
    });
}

const HoldBackRequest& KeyEngine::holdBackRequest(bool refresh) {
    HoldBackRequest& request = request_;
    if (refresh) {
        copySharedFields(false);
        slashActive_ = shared_.slashHandlers.isSlashSwitchEnabled() && shared_.slashHandlers.isContextActive();
        slashTarget_ = shared_.slashHandlers.targetInputSource();
    }
    const bool capturedInLeaderModeIsDown = std::any_of(capturedKeysDown_.begin(), capturedKeysDown_.end(),
                                                         [](const auto& captured) { return captured.second; });
    // The menu holds the keyboard until the user has let go of the key that chose its command: that key's
    // repeats would otherwise type over what the command works on.
    request.menu = shared_.leaderActive || capturedInLeaderModeIsDown;
    // The keys typed after right Option's press held back for dictation wait for it: it may come before them.
    request.keyboard = settledSlashes_ < consumedSlashes_ || shared_.actionTyping ||
                       shared_.leaderKeysHandled < leaderKeysCaptured_ ||
                       heldBackPress() == HoldBackRequest::HeldBackPress::undecided;
    keyboardHoldAsked_ = keyboardHoldAsked_ || request.keyboard;
    request.escape = shared_.swallowEscape;
    request.slashRepeatKey = switchingSlashRepeatsTyped_ ? switchingSlashDown_ : std::nullopt;
    request.currentSource = shared_.currentSourceId;
    // The source a command brings back, from its slash until the restore has taken effect.
    if (slashActive_ && (slash_.activeSlashCommand() || isRestoring()))
        request.restoreSource = restoreSource_;
    else
        request.restoreSource.reset();
    request.restoring = request.restoreSource && isRestoring();
    if (!slashActive_)
        request.slashTarget.reset();
    else if (request.slashTarget != slashTarget_)
        request.slashTarget = slashTarget_;
    request.modifierKeys.clear();
    for (const auto& [key, flags] : shared_.settings.remapped)
        request.modifierKeys.push_back({factsOf(key).keyCode, flags});
    request.pushToTalkKey =
        shared_.settings.pushToTalk && !shared_.settings.remapped.contains(ModifierKey::rightOption);
    request.pushToTalkPress = heldBackPress();
    request.hold.reset();
    request.holdKeys.clear();
    // Holding the leader key captures the menu's keys only while it adds no Shift, Control or Option of its
    // own: right Option never does.
    const bool capturesCharacters = held_ && shared_.leaderEnabled && held_->key == shared_.leaderKey &&
                                    !(factsOf(held_->key).ownFlag & holdAndPressExcluded);
    if (!capturesCharacters)
        request.holdCharacters.reset();
    else if (request.holdCharacters != shared_.leaderKeys)
        request.holdCharacters = shared_.leaderKeys;
    if (held_) {
        request.hold = HoldBackRequest::Hold{factsOf(held_->key).keyCode, held_->flags};
        if (held_->key == ModifierKey::rightCommand)
            request.holdKeys.assign({VirtualKey::i, VirtualKey::comma, VirtualKey::deleteBackward});
    }
    return request;
}

} // namespace velto
