/*
 * Turns each burst of trust notices into one call: every notice schedules the same pending item
 * again with the full delay, and the trust is read only when that item runs.
 */
#include "velto/desktop/accessibility_watcher.h"

#include "platform/accessibility_trust.h"

namespace velto {
namespace {

using namespace std::chrono_literals;

constexpr Scheduler::Duration debounce = 500ms;

} // namespace

AccessibilityWatcher::AccessibilityWatcher(AccessibilityTrust& trust, Scheduler& scheduler,
                                           std::function<void(bool trusted)> onChange)
    : trust_(&trust)
    , onChange_(std::move(onChange))
    , pending_(scheduler)
    , notices_(trust.onMayHaveChanged([this] { changed(); })) {
}

void AccessibilityWatcher::changed() {
    pending_.schedule(debounce, [this] { onChange_(trust_->isTrusted()); });
}

} // namespace velto
