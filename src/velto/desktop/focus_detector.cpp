#include "velto/desktop/focus_detector.h"

#include "platform/accessibility_trust.h"
#include "platform/focused_application.h"
#include "platform/terminals.h"

namespace velto {

bool FocusDetector::hasEditableFocus(const AccessibilityTrust& trust, const FocusedApplication& focus) {
    if (!trust.isTrusted())
        return false;
    if (const auto application = focus.application();
        application && application->bundleId && Terminals::contains(*application->bundleId))
        return true;
    return focus.focusedWindowTakesText();
}

} // namespace velto
