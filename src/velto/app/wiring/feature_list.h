#pragma once

#include "velto/app/wiring/feature_wiring.h"

namespace velto {

// Each feature's wiring, made in its own file.
std::unique_ptr<FeatureWiring> themeWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> leaderWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> keysWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> focusWatcherWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> voiceWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> polishWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> clipboardWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> tmuxPiPWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> safariPiPWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> slashSwitchWiring(WiringContext& context);
std::unique_ptr<FeatureWiring> previewsWiring(WiringContext& context);

// The agent's features, in the one order in which the shell creates and links them, hands them each new
// configuration and offers them the key engine's reports (and stops them in the reverse order).
FeatureList agentFeatures(WiringContext& context);

} // namespace velto
