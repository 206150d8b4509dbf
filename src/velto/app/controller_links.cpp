/*
 * Links the features on construction, then repeats each notice to all of them in list order. The
 * list is held by reference, so it must outlive this object.
 */
#include "velto/app/controller_links.h"

namespace velto {

ControllerLinks::ControllerLinks(const FeatureList& features)
    : features_(features) {
    // Runs once, here: a feature added to the list later would get notices but no link() call.
    for (const auto& feature : features_)
        feature->link();
}

void ControllerLinks::focusMoved() {
    for (const auto& feature : features_)
        feature->focusMoved();
}

void ControllerLinks::activeContextChanged(const QString& bundleId, const std::optional<QString>& command) {
    for (const auto& feature : features_)
        feature->activeContextChanged(bundleId, command);
}

void ControllerLinks::sourceChanged(const QString& sourceId) {
    for (const auto& feature : features_)
        feature->sourceChanged(sourceId);
}

} // namespace velto
