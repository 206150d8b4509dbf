#pragma once

#include "velto/app/wiring/feature_wiring.h"

#include <QString>

#include <optional>

namespace velto {

// Connects the features to each other, each through its own links, once all are created, and takes the
// daemon's and the focus watcher's notices to every feature, in their order. Main thread only.
class ControllerLinks final {
public:
    explicit ControllerLinks(const FeatureList& features);
    ControllerLinks(const ControllerLinks&) = delete;
    ControllerLinks& operator=(const ControllerLinks&) = delete;

    // The focus watcher saw the focus move within a terminal.
    void focusMoved();
    // The daemon's notices: the active application and the program in its focused pane; a source it selected.
    void activeContextChanged(const QString& bundleId, const std::optional<QString>& command);
    void sourceChanged(const QString& sourceId);

private:
    const FeatureList& features_;
};

} // namespace velto
