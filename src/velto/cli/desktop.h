#pragma once

#include "platform/linux/linux_platform.h"

namespace velto {

// The desktop readers of a foreground command. Without an X display the command says so once, on standard
// error, and goes on with readers that report nothing.
DesktopReaders openDesktop();

} // namespace velto
