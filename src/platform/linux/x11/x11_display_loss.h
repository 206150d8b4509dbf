#pragma once

#include <QByteArray>

namespace velto {

// How the program ends when its connection to the X display breaks. Qt and Xlib warn that "The X11
// connection broke" and end the program with status 1, which a service manager that restarts on failure
// answers with a new start after every logout; their exit also destroys the program's objects under threads
// that still use the display, which can crash. Once installed, that warning, or any warning given once Qt's
// connection has broken (a request of Qt's that failed on it), ends the program at once with one line on
// standard output and nothing on standard error:
// - status 0 when the display no longer accepts connections: the X server ended, and with it the session;
// - status 1 when it still does: the connection alone was lost while the session lives.
// A write to a closed socket or pipe fails with EPIPE instead of ending the program by SIGPIPE.
// Install once the Qt application runs on the xcb platform; `display` is the display's name (":0").
void endWithTheXDisplay(const QByteArray& display);

// Ends the program as above, from whichever thread found a connection to `display` broken: once, since two
// threads that ran the exit handlers together crashed the program; a second thread waits for that end.
[[noreturn]] void endAfterTheXDisplayLoss(const QByteArray& display);

} // namespace velto
