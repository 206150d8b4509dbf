#pragma once

namespace velto {

class Clock;
class Dictation;
class HotKeys;
struct Config;
struct Controllers;

// Turns a configuration into what the key engine watches for and into the six global hot keys with their
// actions. The engine recognises gestures while an enabled feature is triggered by one or leader mode is
// on, reports typing activity while clipboard history is on, and follows slash commands while slash
// switching is on; each enabled feature with a shortcut gets its hot key, and the three tmux hot keys
// exist only while tmux picture-in-picture is on. Run at launch and after every configuration change. Main
// thread only; a feature whose controller does not exist gets no hot key and does not count.
class TriggerSetup final {
public:
    // `clock` decides whether dictation may start again yet.
    TriggerSetup(HotKeys& hotKeys, const Controllers& controllers, const Clock& clock);
    // Clears the hot keys it set, whose actions call the controllers.
    ~TriggerSetup();
    TriggerSetup(const TriggerSetup&) = delete;
    TriggerSetup& operator=(const TriggerSetup&) = delete;

    void apply(const Config& config);

private:
    // Starts a dictation unless one ended a moment ago, or stops the recording; nothing while it transcribes
    // or once the voice hot key is gone from the configuration.
    static void voiceHotKey(Dictation& voice, const Clock& clock);

    HotKeys& hotKeys_;
    const Controllers& controllers_;
    const Clock& clock_;
};

} // namespace velto
