#pragma once

#include "base/json_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace velto {

// Slash switching.
struct SlashSwitchConfig {
    bool enabled = false;
    QString targetInputSource = QStringLiteral("com.apple.keylayout.ABC");
    bool restoreOnEnter = true;
    bool allTerminals = true;
    std::vector<QString> apps;
    // When not empty, switching applies only while one of these programs runs in the focused pane.
    std::vector<QString> agentCommands;
    bool onlyAtLineStart = false;

    // Whether slash switching applies in this application (`terminal`: one that is a terminal) with this
    // program (if any) in its focused pane.
    bool matches(const QString& bundleId, bool terminal, const std::optional<QString>& command) const;

    friend bool operator==(const SlashSwitchConfig& a, const SlashSwitchConfig& b) {
        return sameFields(a, b);
    }
};
constexpr auto jsonFields(const SlashSwitchConfig*) {
    using C = SlashSwitchConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"targetInputSource", &C::targetInputSource},
        JsonField{"restoreOnEnter", &C::restoreOnEnter},
        JsonField{"allTerminals", &C::allTerminals},
        JsonField{"apps", &C::apps},
        JsonField{"agentCommands", &C::agentCommands},
        JsonField{"onlyAtLineStart", &C::onlyAtLineStart},
    };
}

} // namespace velto
