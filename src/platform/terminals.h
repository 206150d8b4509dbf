#pragma once

#include <QString>

#include <vector>

namespace velto {

// The fixed set of terminal applications the program knows.
namespace Terminals {

// The seven terminals by their application identifiers, as on every platform.
const std::vector<QString>& bundleIds();
// Terminals that exist only on Linux, by the desktop-file id the desktop reports for them.
const std::vector<QString>& linuxDesktopIds();
// True when `id` is in either list: every terminal feature treats the application as a terminal.
bool contains(const QString& id);

} // namespace Terminals

} // namespace velto
