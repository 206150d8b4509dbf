#pragma once

namespace velto {

// Lets the web engine start in a process run by root. Its sandbox refuses root and ends the whole process, so
// as root the pages are shown without it; they are the program's own pages on its own schemes, and nothing
// is loaded from the network. Call before the first web view exists. Does nothing for other users, or when
// the user already chose a sandbox setting through the environment.
void allowWebEngineAsRoot();

} // namespace velto
