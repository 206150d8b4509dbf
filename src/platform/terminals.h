#pragma once

#include "platform/key_synthesizer.h"

#include <QString>

#include <optional>
#include <vector>

namespace velto {

// The fixed set of terminal applications the program knows, and the keys each of them takes for copy,
// paste and close. A terminal passes any other Control chord to the program running in it, where Control-C
// is an interrupt and Control-V or Control-W edit the line: a chord a terminal is not known to take is
// never sent to it.
namespace Terminals {

// The keys one terminal takes; a chord that is absent is one the terminal has not.
struct Keys {
    // Copies the terminal's selection to the clipboard.
    std::optional<KeyChord> copy;
    std::optional<KeyChord> paste;
    // The paste chord pastes the desktop's primary selection rather than the clipboard: whoever pastes with
    // it puts the text there as well.
    bool pastesPrimarySelection = false;
    // Closes the focused tab or window.
    std::optional<KeyChord> close;
};

// The seven terminals by their application identifiers, as on every platform.
const std::vector<QString>& bundleIds();
// Terminals that exist only on Linux, by the desktop-file id the desktop reports for them.
const std::vector<QString>& linuxDesktopIds();
// True when `id` is in either list: every terminal feature treats the application as a terminal.
bool contains(const QString& id);
// The keys of the terminal `id`; nothing when `id` is no terminal the program knows.
std::optional<Keys> keys(const QString& id);
// The keys of a terminal the table does not hold, and of a window that may be one: Shift+Insert pastes the
// primary selection in every terminal of the X tradition (and the clipboard in GTK's and Qt's fields), so
// whoever pastes with it puts the text in both selections. No copy or close key is known: Control-C would
// reach the program running in the terminal as an interrupt.
const Keys& xTraditionKeys();
// The chord as the user reads it on a key hint ("Shift+Insert", "Ctrl+Shift+V").
QString chordText(const KeyChord& chord);
// The keys of the terminal whose windows carry `windowClass` as a half of their WM_CLASS, compared without
// regard to case: an xterm started with its own instance name still has the class "XTerm".
std::optional<Keys> keysOfWindowClass(const QString& windowClass);

} // namespace Terminals

} // namespace velto
