#pragma once

class QWidget;

namespace velto {

struct AlertQuestion;

// Asks the question in a modal message box over the window `over`: its message, its informative text, the
// confirming button (destructive) and the cancelling one, which Return, Escape and the close button choose
// too. True when the confirming button was chosen.
bool askInAlertOver(const AlertQuestion& question, QWidget* over);
// askInAlertOver() the active window.
bool askInAlert(const AlertQuestion& question);

} // namespace velto
