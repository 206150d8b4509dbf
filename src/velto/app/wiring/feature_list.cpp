#include "velto/app/wiring/feature_list.h"

namespace velto {

FeatureList agentFeatures(WiringContext& context) {
    FeatureList features;
    // The overlay look and leader mode come first: every panel takes the look, and leader mode takes the
    // gestures of its key and Escape before any feature does.
    features.push_back(themeWiring(context));
    features.push_back(leaderWiring(context));
    features.push_back(keysWiring(context));
    features.push_back(focusWatcherWiring(context));
    features.push_back(voiceWiring(context));
    features.push_back(polishWiring(context));
    features.push_back(clipboardWiring(context));
    features.push_back(tmuxPiPWiring(context));
    features.push_back(safariPiPWiring(context));
    features.push_back(slashSwitchWiring(context));
    features.push_back(previewsWiring(context));
    return features;
}

} // namespace velto
