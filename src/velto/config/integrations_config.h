#pragma once

#include "base/json_record.h"

#include <QString>

#include <optional>

namespace velto {

struct MultiplexerIntegration {
    bool enabled = false;
    // Path of the executable; nothing means it is searched for.
    std::optional<QString> binary;

    friend bool operator==(const MultiplexerIntegration& a, const MultiplexerIntegration& b) {
        return sameFields(a, b);
    }
};
constexpr auto jsonFields(const MultiplexerIntegration*) {
    return std::tuple{JsonField{"enabled", &MultiplexerIntegration::enabled},
                      JsonField{"binary", &MultiplexerIntegration::binary}};
}

struct GhosttyIntegration {
    bool enabled = false;

    friend bool operator==(const GhosttyIntegration&, const GhosttyIntegration&) = default;
};
constexpr auto jsonFields(const GhosttyIntegration*) {
    return std::tuple{JsonField{"enabled", &GhosttyIntegration::enabled}};
}

struct ShellHookIntegration {
    bool enabled = false;

    friend bool operator==(const ShellHookIntegration&, const ShellHookIntegration&) = default;
};
constexpr auto jsonFields(const ShellHookIntegration*) {
    return std::tuple{JsonField{"enabled", &ShellHookIntegration::enabled}};
}

// Which terminal pane integrations are on.
struct Integrations {
    MultiplexerIntegration zellij;
    MultiplexerIntegration tmux;
    GhosttyIntegration ghostty;
    ShellHookIntegration shellHook;

    // True when Ghostty, Zellij or tmux is enabled (the shell hook does not count; executables need not
    // exist).
    bool detectsPrograms() const;

    friend bool operator==(const Integrations& a, const Integrations& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const Integrations*) {
    using C = Integrations;
    return std::tuple{JsonField{"zellij", &C::zellij}, JsonField{"tmux", &C::tmux},
                      JsonField{"ghostty", &C::ghostty}, JsonField{"shellHook", &C::shellHook}};
}

} // namespace velto
