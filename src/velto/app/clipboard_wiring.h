#pragma once

#include "velto/clipboard_history/clipboard_controller.h"
#include "velto/desktop/clipboard.h"
#include "velto/theme/theme_manager.h"

namespace velto {

struct AgentServices;
struct Config;

// Clipboard history in the agent: created at launch with the clipboard section, handed every new section
// that differs from the one it has. What opens its panel (a hot key, a gesture, the leader) calls
// history().toggle(). It also holds the pasteboard coordination that history shares with
// every other pasteboard writer of the program.
class ClipboardWiring final {
public:
    ClipboardWiring(const Config& config, AgentServices& services);
    ClipboardWiring(const ClipboardWiring&) = delete;
    ClipboardWiring& operator=(const ClipboardWiring&) = delete;

    // The fan-out's entry: a new configuration took effect.
    void configChanged(const Config& config);

    ClipboardHistory& history() { return controller_; }
    Clipboard& clipboard() { return clipboard_; }

private:
    // The overlay look of the history panel and the pill, after the configuration's theme.
    ThemeManager theme_;
    Clipboard clipboard_;
    ClipboardController controller_;
};

} // namespace velto
