/*
 * Gathers what the features want under the given configuration, then hands the totals to the key
 * engine and the hot keys to their registry, remembering their ids for the destructor.
 */
#include "velto/app/trigger_setup.h"

#include "velto/keys/hot_keys.h"
#include "velto/keys/key_engine_control.h"

namespace velto {

TriggerSetup::TriggerSetup(HotKeys& hotKeys, KeyEngineControl* keys, const FeatureList& features)
    : hotKeys_(hotKeys)
    , keys_(keys)
    , features_(features) {
}

TriggerSetup::~TriggerSetup() {
    for (const HotKeyId id : set_)
        hotKeys_.set(id, std::nullopt, {});
}

void TriggerSetup::apply(const Config& config) {
    Triggers triggers;
    for (const auto& feature : features_)
        feature->addTriggers(config, triggers);
    if (keys_) {
        // Passed on even when false, so that a need no feature has any longer is withdrawn.
        keys_->setGesturesNeeded(triggers.gestures);
        keys_->setActivityNeeded(triggers.activity);
        keys_->setSlashSwitchNeeded(triggers.slashCommands);
        keys_->setPushToTalk(triggers.pushToTalk);
    }
    for (Triggers::HotKey& hotKey : triggers.hotKeys) {
        hotKeys_.set(hotKey.id, hotKey.shortcut, std::move(hotKey.action));
        set_.insert(hotKey.id);
    }
}

} // namespace velto
