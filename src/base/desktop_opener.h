#pragma once

#include <QString>

namespace velto {

// Opens a file or folder with the desktop's opener (`xdg-open` from the search path), without waiting for
// it. False when the opener could not be started.
bool openWithDesktop(const QString& path);

} // namespace velto
