#pragma once

namespace velto {

class AccessibilityTrust;
class Clipboard;
class FocusedApplication;

namespace FocusDetector {

// Whether the focused element can take typed or pasted text: never without the trust to post input; always
// in a terminal, as the clipboard's recognizer tells; otherwise when the focus is in an ordinary window of
// another application. The display does not tell what kind of element inside a window has the focus, so such
// a window counts as one that takes text.
bool hasEditableFocus(const AccessibilityTrust& trust, const FocusedApplication& focus, const Clipboard& clipboard);

} // namespace FocusDetector

} // namespace velto
