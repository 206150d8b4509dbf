#pragma once

#include <QString>

namespace velto {

// How a hint names the settings page where the user changes what it is about. The sidebar shows the pages of
// voice, typing and the clipboard only until Developer Mode, its last row, is switched on; a hint that sends
// the user to any other page says how to make it show.
inline QString settingsRoute(const QString& page) {
    return QStringLiteral("Settings: switch on Developer Mode, the last row of the sidebar, then open ") +
           page;
}

} // namespace velto
