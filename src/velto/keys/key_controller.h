#pragma once

#include "base/scheduler.h"
#include "base/subscription.h"
#include "velto/keys/key_engine.h"
#include "velto/keys/key_engine_control.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velto {

class AccessibilityTrust;
class AccessibilityWatcher;
class InputManager;
class KeyEventTaps;
class MainQueue;

// What the key controller works with.
struct KeyControllerServices {
    KeyEventTaps& taps;
    AccessibilityTrust& trust;
    InputManager& inputs;
    Scheduler& scheduler;
    MainQueue& mainQueue;
    // Receives the controller's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
};

// The main-thread owner of the key engine: it decides whether the engine must and can run, starts, refreshes
// and stops it, keeps a status for the settings, turns the engine's reports into calls of the handlers the
// shell installs, remembers the last gesture and starts push-to-talk when right Option is held. Main thread
// only.
class KeyController final : public QObject, public KeyEngineControl {
    Q_OBJECT

public:
    // Stores the section, watches the Accessibility trust, and applies.
    KeyController(const KeyConfig& config, KeyControllerServices services);
    ~KeyController() override;

    void update(const KeyConfig& config) override;
    void updateLeader(bool enabled, ModifierKey key, const std::vector<LeaderCommand>& commands) override;
    void updateCurrentSourceId(const QString& id) override;
    void setSlashHandlers(const std::optional<SlashHandlers>& handlers) override;
    void setHandlers(Handlers handlers) override;
    void setGesturesNeeded(bool needed) override;
    void setActivityNeeded(bool needed) override;
    void setSlashSwitchNeeded(bool needed) override;
    void setPushToTalk(bool on) override;
    void apply() override;
    void setSwallowEscape(bool swallow) override;
    void requestLineReset() override;
    void setLeaderActive(bool active) override;
    void setActionTyping(bool typing) override;
    bool holdsKey() const override { return !heldKeys_.empty(); }
    void letGoWhile(const std::function<void()>& stopped) override;

    Status status() const override { return status_; }
    std::optional<LastGesture> lastGesture() const override { return lastGesture_; }
    Subscription onChange(std::function<void()> handler) override;
    bool isEngineRunning() const { return engine_ != nullptr; }
    const QString& cachedSourceId() const { return cachedSourceId_; }

signals:
    // The status changed or a gesture arrived.
    void didChange();

private:
    bool startEngine();
    KeyEngine::Settings engineSettings() const;
    KeyEngine::Callbacks engineCallbacks();
    void received(const KeyGesture& gesture);
    void modifierDown(ModifierKey key);
    void modifierUp(ModifierKey key);
    // The engine decides when holding right Option starts dictation: its press may be held back, and is
    // typed exactly when dictation does not start.
    void startPushToTalk();
    void endPushToTalk();

    KeyControllerServices services_;
    KeyConfig config_;
    Status status_ = Status::off;
    std::optional<LastGesture> lastGesture_;
    Handlers handlers_;
    bool gesturesNeeded_ = false;
    bool activityNeeded_ = false;
    bool slashSwitchNeeded_ = false;
    bool pushToTalk_ = false;
    std::optional<SlashHandlers> slashHandlers_;
    bool isPushToTalkHeld_ = false;
    // The right-hand modifier keys down in the running engine.
    std::set<ModifierKey> heldKeys_;
    bool cachedLeaderEnabled_ = false;
    ModifierKey cachedLeaderKey_ = ModifierKey::rightCommand;
    std::set<std::u16string> cachedLeaderKeys_;
    QString cachedSourceId_;
    std::shared_ptr<KeyEngine> engine_;
    std::unique_ptr<AccessibilityWatcher> accessibilityWatcher_;
};

} // namespace velto
