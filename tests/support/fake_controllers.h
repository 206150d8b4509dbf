/*
 * Stands in for the feature controllers: the fakes note commands in a call log, and several also
 * keep the values they were given for a test to read. The factory returns each fake as an owning
 * pointer to its interface and keeps a plain pointer of the concrete type, through which the test
 * sets answers, moves states and calls the stored hooks. No fake has a timer or thread, so a state
 * changes only inside a call. The fakes hold the log by reference, so the factory that owns it
 * must outlive them.
 */
#pragma once

#include "velto/app/controller_factory.h"
#include "velto/config/triggers.h"

#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velto::test {

// What the fake controllers were asked to do, in order, as "voice.start" or "keys.update": one log shared by
// every fake of a factory, so that a test can check the order across controllers.
using CallLog = QStringList;

// Keeps the last value of each setting in a public field. Only update(), updateLeader() and
// setSlashHandlers() reach the log, so a test checks the other setters through the fields and
// cannot read their order from the log.
class FakeKeyEngineControl final : public KeyEngineControl {
public:
    FakeKeyEngineControl(CallLog& log, const KeyConfig& config)
        : config(config)
        , log_(log) {}

    void update(const KeyConfig& section) override {
        log_ << "keys.update";
        config = section;
    }
    // The commands are dropped: a test can check the switch and the key, but not which leader
    // commands were passed.
    void updateLeader(bool enabled, ModifierKey key, const std::vector<LeaderCommand>&) override {
        log_ << "keys.updateLeader";
        leaderEnabled = enabled;
        leaderKey = key;
    }
    void updateCurrentSourceId(const QString& id) override { currentSourceId = id; }
    void setSlashHandlers(const std::optional<SlashHandlers>& handlers) override {
        log_ << "keys.setSlashHandlers";
        slashHandlers = handlers;
    }
    void setHandlers(Handlers installed) override { handlers = std::move(installed); }
    void setGesturesNeeded(bool needed) override { gesturesNeeded = needed; }
    void setActivityNeeded(bool needed) override { activityNeeded = needed; }
    void setSlashSwitchNeeded(bool needed) override { slashSwitchNeeded = needed; }
    void setPushToTalk(bool on) override { pushToTalk = on; }
    void apply() override {}
    void setSwallowEscape(bool swallow) override { swallowEscape = swallow; }
    // Counted rather than kept as a flag, so that two requests can be told from one.
    void requestLineReset() override { ++lineResets; }
    void setLeaderActive(bool active) override { leaderActive = active; }
    void setActionTyping(bool typing) override { actionTyping = typing; }
    // Answers with what the test put in `heldKey`; nothing in the fake changes that field.
    bool holdsKey() const override { return heldKey; }
    // Calls `stopped` before returning and whatever `heldKey` says, so the caller's work is done
    // when the call comes back.
    void letGoWhile(const std::function<void()>& stopped) override { stopped(); }
    Status status() const override { return Status::off; }
    std::optional<LastGesture> lastGesture() const override { return std::nullopt; }
    // The handler is dropped and the subscription is empty, so a change to the fields is never
    // announced.
    Subscription onChange(std::function<void()>) override { return {}; }

    KeyConfig config;
    bool leaderEnabled = false;
    // Holds until the first updateLeader(); the configuration given to the constructor does not
    // set it.
    ModifierKey leaderKey = ModifierKey::rightCommand;
    QString currentSourceId;
    std::optional<SlashHandlers> slashHandlers;
    Handlers handlers;
    bool gesturesNeeded = false;
    bool activityNeeded = false;
    bool slashSwitchNeeded = false;
    bool pushToTalk = false;
    bool swallowEscape = false;
    int lineResets = 0;
    bool leaderActive = false;
    bool actionTyping = false;
    bool heldKey = false;

private:
    // Refers to the factory's log, so entries of different fakes fall into one sequence.
    CallLog& log_;
};

// Dictation whose recording and transcription the test moves along.
class FakeDictation final : public Dictation {
public:
    FakeDictation(CallLog& log, const VoiceConfig& config)
        : log_(log)
        , config_(config) {}

    State state() const override { return state_; }
    const VoiceConfig& config() const override { return config_; }
    void setConfig(const VoiceConfig& config) override {
        log_ << "voice.setConfig";
        config_ = config;
    }
    void setHooks(Hooks installed) override { hooks = std::move(installed); }
    // Moves to recording from whatever state it is in; the check for idle is made in handle(), not
    // here.
    void start() override {
        log_ << "voice.start";
        state_ = State::recording;
    }
    // Transcribing does not end by itself: the test leaves it with setState(), or a cancel()
    // returns to idle.
    void stop() override {
        log_ << "voice.stop";
        state_ = State::transcribing;
    }
    // Starts on the feature's own gesture while idle, stops the recording on a gesture of its key.
    bool handle(const KeyGesture& gesture) override {
        // Logged before any check, so a refused gesture leaves an entry too. One that starts a
        // recording leaves two: "voice.handle", then "voice.start".
        log_ << "voice.handle";
        if (!config_.enabled)
            return false;
        // The start and stop cases exclude each other by state, so one gesture cannot do both.
        // With a plain key, the first matching gesture goes from idle to recording and the next
        // one to transcribing; a third then returns false.
        if (state_ == State::idle && starts(config_, gesture)) {
            start();
            return true;
        }
        // With a shortcut configured, a gesture does not stop the recording here; that takes a
        // call of stop() or cancel(), or the test's setState().
        if (state_ == State::recording && !config_.shortcut && gesture.key == config_.key) {
            stop();
            return true;
        }
        return false;
    }
    // This call and the two push-to-talk calls are only logged; the state stays as it was, so a
    // test that needs a recording sets it itself.
    void hotKeyPressed() override { log_ << "voice.hotKeyPressed"; }
    void pushToTalkStarted() override { log_ << "voice.pushToTalkStarted"; }
    void pushToTalkEnded() override { log_ << "voice.pushToTalkEnded"; }
    void cancel() override {
        log_ << "voice.cancel";
        state_ = State::idle;
    }

    // Leaves no log entry and calls no hook, so the test must call the hooks it wants to follow
    // from the new state.
    void setState(State state) { state_ = state; }

    Hooks hooks;

private:
    CallLog& log_;
    VoiceConfig config_;
    State state_ = State::idle;
};

// Polishes at once and without a service. The test sets `busy` and `transcriptsPolished`, and
// calls `textMode` and `captureEscape` as the real feature would.
class FakeTextPolish final : public TextPolish {
public:
    FakeTextPolish(CallLog& log, const PolishConfig& config, TextModeProvider textMode)
        : textMode(std::move(textMode))
        , log_(log)
        , config_(config) {}

    const PolishConfig& config() const override { return config_; }
    void setConfig(const PolishConfig& config) override {
        log_ << "polish.setConfig";
        config_ = config;
    }
    // Only stored: trigger() and cancel() do not call it, so the test reports by hand that Escape
    // is to be captured or released.
    void setCaptureEscape(std::function<void(bool)> hook) override { captureEscape = std::move(hook); }
    void trigger() override { log_ << "polish.trigger"; }
    void cancel() override { log_ << "polish.cancel"; }
    bool polishesTranscripts() const override { return transcriptsPolished; }
    void polishTranscript(const QString& transcript, std::function<void(const QString&)> done) override {
        log_ << "polish.polishTranscript";
        // `done` runs before this call returns, and whether or not `transcriptsPolished` is set.
        // The transcript "hello" comes back as "polished: hello".
        done(QStringLiteral("polished: ") + transcript);
    }
    bool isBusy() const override { return busy; }

    TextModeProvider textMode;
    std::function<void(bool)> captureEscape;
    bool busy = false;
    bool transcriptsPolished = false;

private:
    CallLog& log_;
    PolishConfig config_;
};

// Splits its records: update() and toggle() go to the log, while transcripts, pasteboard checks
// and clears go to fields of their own and have no place in the shared order.
class FakeClipboardHistory final : public ClipboardHistory {
public:
    FakeClipboardHistory(CallLog& log, const ClipboardConfig& config)
        : config(config)
        , log_(log) {}

    void update(const ClipboardConfig& section) override {
        log_ << "clipboard.update";
        config = section;
    }
    void recordVoice(const QString& transcript) override { voiceEntries << transcript; }
    void checkPasteboard() override { ++checks; }
    Stats stats() override { return storedStats; }
    // The stored statistics and voice entries stay as they are; a test that expects an empty
    // history after a clear must set `storedStats` itself.
    void clear(bool keepPinned) override { clears.push_back(keepPinned); }
    void toggle() override { log_ << "clipboard.toggle"; }

    ClipboardConfig config;
    QStringList voiceEntries;
    int checks = 0;
    Stats storedStats;
    // The keepPinned flag of each clear.
    std::vector<bool> clears;

private:
    CallLog& log_;
};

// Shows that a call arrived, but not with which configuration: the one passed to updateConfig() is
// ignored.
class FakeTmuxPiP final : public TmuxPiP {
public:
    explicit FakeTmuxPiP(CallLog& log)
        : log_(log) {}

    void updateConfig(const TmuxPiPConfig&) override { log_ << "tmuxPiP.updateConfig"; }
    void toggle() override { log_ << "tmuxPiP.toggle"; }
    void nextWindow() override { log_ << "tmuxPiP.nextWindow"; }
    void previousWindow() override { log_ << "tmuxPiP.previousWindow"; }

private:
    CallLog& log_;
};

class FakeSafariPiP final : public SafariPiP {
public:
    explicit FakeSafariPiP(CallLog& log)
        : log_(log) {}

    void updateConfig(const SafariPiPConfig&) override { log_ << "safariPiP.updateConfig"; }

private:
    CallLog& log_;
};

// Logs the context and configuration calls without switching anything; the callback given to
// makeSlashSwitch() does not reach this class.
class FakeSlashSwitching final : public SlashSwitching {
public:
    explicit FakeSlashSwitching(CallLog& log)
        : log_(log) {}

    // Gives default handlers and leaves no log entry, so the log does not tell whether they were
    // asked for.
    SlashHandlers makeKeyEngineHandlers() override { return {}; }
    void updateActiveContext(const QString& bundleId, const std::optional<QString>& command) override {
        // The context is part of the entry, with "-" for no command: bundle id "a.b" without a
        // command gives "slash.updateActiveContext a.b -".
        log_ << "slash.updateActiveContext " + bundleId + ' ' + command.value_or(QStringLiteral("-"));
    }
    void updateConfig(const SlashSwitchConfig&) override { log_ << "slash.updateConfig"; }
    void giveBackSource() override { log_ << "slash.giveBackSource"; }

private:
    CallLog& log_;
};

// Leader mode that is active between entering and leaving; a captured key leaves it unless `staysActive`.
class FakeLeaderMode final : public LeaderMode {
public:
    FakeLeaderMode(CallLog& log, const LeaderConfig& config)
        : log_(log)
        , config_(config) {}

    void setConfig(const LeaderConfig& config) override {
        log_ << "leader.setConfig";
        config_ = config;
    }
    void setHooks(Hooks installed) override { hooks = std::move(installed); }
    bool isActive() const override { return active_; }
    void setActiveChanged(std::function<void(bool)> activeChanged) override {
        activeChanged_ = std::move(activeChanged);
    }
    void enter() override {
        log_ << "leader.enter";
        // With leader mode disabled in the configuration this leaves it off, and would end one
        // that is active, though the call is logged either way.
        setActive(config_.enabled);
    }
    void enterSticky() override {
        log_ << "leader.enterSticky";
        setActive(config_.enabled);
    }
    void exit() override {
        log_ << "leader.exit";
        setActive(false);
    }
    void handleKey(const std::optional<QString>& characters, quint16, const std::optional<QString>&) override {
        log_ << "leader.handleKey " + characters.value_or(QStringLiteral("-"));
        // The key is logged before the mode changes, so its entry comes before whatever the
        // active-changed callback logs.
        setActive(staysActive);
    }
    // Leader mode ends by itself, as on its time-out.
    void timeOut() { setActive(false); }

    Hooks hooks;
    bool staysActive = false;

private:
    void setActive(bool active) {
        // Only a real change is announced: a second enter() while active adds a log entry but does
        // not call the callback again.
        if (active == active_)
            return;
        // Set before the callback runs, so that isActive() already gives the new value inside it.
        active_ = active;
        if (activeChanged_)
            activeChanged_(active);
    }

    CallLog& log_;
    LeaderConfig config_;
    std::function<void(bool)> activeChanged_;
    bool active_ = false;
};

class FakeSettingsWindow final : public SettingsWindow {
public:
    // Takes the running configuration twice: as a reference that reload() reads again, and as a
    // copy that setConfig() edits.
    FakeSettingsWindow(CallLog& log, const Config& running, std::function<void()> onClose)
        : onClose(std::move(onClose))
        , log_(log)
        , running_(running)
        , config_(running) {}

    void reload() override {
        log_ << "settings.reload";
        // Drops the edits and takes the running configuration as it is now, including changes made
        // since the window was built.
        config_ = running_;
    }
    const Config& config() const override { return config_; }
    void setConfig(const Config& config) override {
        log_ << "settings.setConfig";
        config_ = config;
    }
    void show() override { log_ << "settings.show"; }
    void whenShown(std::function<void(Showing)> done) override {
        // Nothing in the fake answers these, show() included; the test calls them with the result
        // it wants.
        waitingToBeShown.push_back(std::move(done));
    }
    // Does not call `onClose`: the test does so when the window is to count as closed.
    void performClose() override { log_ << "settings.performClose"; }

    // What the window calls once it has closed.
    std::function<void()> onClose;
    // Who waits for the window to be on the screen, first asker first.
    std::vector<std::function<void(Showing)>> waitingToBeShown;

private:
    CallLog& log_;
    // Not owned. The daemon's configuration must stay alive at the same place for as long as
    // reload() may be called.
    const Config& running_;
    Config config_;
};

// Makes fakes that share one call log; the features named in `absent` ("keys", "voice", "polish",
// "clipboard", "tmuxPiP", "safariPiP", "slash", "leader", "settings") are not made. The pointers name the
// fakes made last (null for an absent one); the shell owns them.
class FakeControllerFactory final : public ControllerFactory {
public:
    std::unique_ptr<KeyEngineControl> makeKeys(const KeyConfig& config) override {
        return made("keys", keys, std::make_unique<FakeKeyEngineControl>(log, config));
    }
    std::unique_ptr<Dictation> makeVoice(const VoiceConfig& config) override {
        return made("voice", voice, std::make_unique<FakeDictation>(log, config));
    }
    std::unique_ptr<TextPolish> makePolish(const PolishConfig& config, TextModeProvider textMode) override {
        return made("polish", polish, std::make_unique<FakeTextPolish>(log, config, std::move(textMode)));
    }
    std::unique_ptr<ClipboardHistory> makeClipboard(const ClipboardConfig& config) override {
        return made("clipboard", clipboard, std::make_unique<FakeClipboardHistory>(log, config));
    }
    std::unique_ptr<TmuxPiP> makeTmuxPiP(const TmuxPiPConfig&) override {
        return made("tmuxPiP", tmuxPiP, std::make_unique<FakeTmuxPiP>(log));
    }
    std::unique_ptr<SafariPiP> makeSafariPiP(const SafariPiPConfig&) override {
        return made("safariPiP", safariPiP, std::make_unique<FakeSafariPiP>(log));
    }
    std::unique_ptr<SlashSwitching> makeSlashSwitch(const SlashSwitchConfig&,
                                                    std::function<void(const QString&)>) override {
        return made("slash", slash, std::make_unique<FakeSlashSwitching>(log));
    }
    std::unique_ptr<LeaderMode> makeLeader(const LeaderConfig& config) override {
        return made("leader", leader, std::make_unique<FakeLeaderMode>(log, config));
    }
    std::unique_ptr<SettingsWindow> makeSettingsWindow(Daemon& daemon, KeyEngineControl*, ClipboardHistory*,
                                                       std::function<void()> onClose) override;

    std::set<QString> absent;
    CallLog log;
    // These pointers do not own and are not cleared when a fake is destroyed, so use one only
    // while its owner keeps the fake.
    FakeKeyEngineControl* keys = nullptr;
    FakeDictation* voice = nullptr;
    FakeTextPolish* polish = nullptr;
    FakeClipboardHistory* clipboard = nullptr;
    FakeTmuxPiP* tmuxPiP = nullptr;
    FakeSafariPiP* safariPiP = nullptr;
    FakeSlashSwitching* slash = nullptr;
    FakeLeaderMode* leader = nullptr;
    FakeSettingsWindow* settings = nullptr;

private:
    // Both arguments name the concrete type, so a fake cannot be stored in the pointer of another
    // feature; the result converts to the interface on return.
    template <typename Fake>
    std::unique_ptr<Fake> made(const char* name, Fake*& pointer, std::unique_ptr<Fake> fake) {
        // Logged before the check for absence, so a feature named in `absent` still leaves its
        // "make" entry: the log shows what was asked for, not what was made.
        log << QStringLiteral("make ") + QString::fromLatin1(name);
        if (absent.contains(QString::fromLatin1(name))) {
            // Clears the pointer of an earlier fake, so the test does not take that one for the
            // new result. The fake just built is destroyed on return.
            pointer = nullptr;
            return nullptr;
        }
        // Read before the return, which moves the ownership away and would leave `fake` empty.
        pointer = fake.get();
        return fake;
    }
};

} // namespace velto::test
