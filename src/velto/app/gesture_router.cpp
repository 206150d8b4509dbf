/*
 * Offers each key report to the features in list order; the first whose take() returns true ends
 * the search, and a report nobody takes is dropped.
 */
#include "velto/app/gesture_router.h"

namespace velto {

GestureRouter::GestureRouter(const FeatureList& features, std::function<const Config&()> config)
    : features_(features)
    , config_(std::move(config)) {
}

void GestureRouter::route(const KeyReport& report) {
    const Config& running = config_();
    for (const auto& feature : features_) {
        if (feature->take(report, running))
            return;
    }
}

} // namespace velto
