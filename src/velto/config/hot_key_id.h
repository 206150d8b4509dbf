#pragma once

#include <QtGlobal>

namespace velto {

// The program's global hot keys, one for each shortcut of the configuration; each number is also the id the
// system is given for it.
enum class HotKeyId : quint32 {
    voice = 1,
    polish = 2,
    clipboard = 3,
    tmuxNextWindow = 4,
    tmuxPrevWindow = 5,
    tmuxPiPToggle = 6,
};

} // namespace velto
