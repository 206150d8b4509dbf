/*
 * Decides by three checks in turn, the first decisive one ending the search: missing trust rules
 * text out, a terminal accepts it, and otherwise the window answers.
 */
#include "velto/desktop/focus_detector.h"

#include "platform/accessibility_trust.h"
#include "platform/focused_application.h"
#include "velto/desktop/clipboard.h"

namespace velto {

bool FocusDetector::hasEditableFocus(const AccessibilityTrust& trust, const FocusedApplication& focus,
                                     const Clipboard& clipboard) {
    if (!trust.isTrusted())
        return false;
    if (clipboard.focusIsTerminal())
        return true;
    return focus.focusedWindowTakesText();
}

} // namespace velto
