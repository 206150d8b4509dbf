#pragma once

namespace velto {

struct AlertQuestion;

// Asks the question in a modal message box: its message, its informative text, the confirming button
// (destructive) and the cancelling one, which Return, Escape and the close button choose too. True when the
// confirming button was chosen.
bool askInAlert(const AlertQuestion& question);

} // namespace velto
