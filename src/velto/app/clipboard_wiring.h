#pragma once

#include "velto/clipboard_history/clipboard_controller.h"
#include "velto/desktop/clipboard.h"

namespace velto {

struct AgentServices;
struct Config;

// Clipboard history in the agent: created at launch with the clipboard section, handed every new section
// that differs from the one it has. It also holds the pasteboard coordination that history shares with
// every other pasteboard writer of the program.
class ClipboardWiring final {
public:
    ClipboardWiring(const ClipboardConfig& config, AgentServices& services);
    ClipboardWiring(const ClipboardWiring&) = delete;
    ClipboardWiring& operator=(const ClipboardWiring&) = delete;

    // The fan-out's entry: a new configuration took effect.
    void configChanged(const Config& config);

    ClipboardHistory& history() { return controller_; }
    Clipboard& clipboard() { return clipboard_; }

private:
    Clipboard clipboard_;
    ClipboardController controller_;
};

} // namespace velto
