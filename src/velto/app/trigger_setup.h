#pragma once

namespace velto {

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
    TriggerSetup(HotKeys& hotKeys, const Controllers& controllers);
    // Clears the hot keys it set, whose actions call the controllers.
    ~TriggerSetup();
    TriggerSetup(const TriggerSetup&) = delete;
    TriggerSetup& operator=(const TriggerSetup&) = delete;

    void apply(const Config& config);

private:
    HotKeys& hotKeys_;
    const Controllers& controllers_;
};

} // namespace velto
