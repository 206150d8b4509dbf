#pragma once

#include "velto/app/wiring/feature_wiring.h"

#include <functional>

namespace velto {

// Where the key engine's reports go: to the features in their order, until one takes the report.
// Main thread only.
class GestureRouter final {
public:
    // `config` gives the running configuration, read on each report.
    GestureRouter(const FeatureList& features, std::function<const Config&()> config);

    void route(const KeyReport& report);

private:
    const FeatureList& features_;
    std::function<const Config&()> config_;
};

} // namespace velto
