#pragma once

#include "velto/app/wiring/feature_wiring.h"

#include <set>

namespace velto {

class HotKeys;
class KeyEngineControl;

// Turns a configuration into what the key engine watches for and into the global hot keys with their
// actions, as the features ask for them: the engine recognises gestures, reports typing activity and follows
// slash commands while any feature asks for it, and each hot key a feature names gets its shortcut (none
// clears it). Run at launch and after every configuration change. Main thread only.
class TriggerSetup final {
public:
    // `keys` is the key engine; null when this build lacks it.
    TriggerSetup(HotKeys& hotKeys, KeyEngineControl* keys, const FeatureList& features);
    // Clears the hot keys it set, whose actions call the controllers.
    ~TriggerSetup();
    TriggerSetup(const TriggerSetup&) = delete;
    TriggerSetup& operator=(const TriggerSetup&) = delete;

    void apply(const Config& config);

private:
    HotKeys& hotKeys_;
    KeyEngineControl* keys_;
    const FeatureList& features_;
    std::set<HotKeyId> set_;
};

} // namespace velto
