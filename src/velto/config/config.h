#pragma once

#include "base/json_record.h"
#include "json_kit/json_config.h"
#include "markdown_kit/markdown_config.h"
#include "velto/config/clipboard_config.h"
#include "velto/config/integrations_config.h"
#include "velto/config/key_config.h"
#include "velto/config/leader_config.h"
#include "velto/config/polish_config.h"
#include "velto/config/safari_pip_config.h"
#include "velto/config/slash_switch_config.h"
#include "velto/config/theme_style.h"
#include "velto/config/tmux_pip_config.h"
#include "velto/config/voice_config.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace velto {

// The whole configuration as one value. Every field has a default, so Config() is complete and working.
struct Config {
    bool inputSourcesEnabled = true;
    // The US layout, unless the file names another source; a new file names the user's first one where it
    // can be seen (load()).
    QString defaultInputSource = QStringLiteral("xkb:us");
    // Application identifier -> input-source identifier.
    std::map<QString, QString> rules;
    // Application identifier -> (program name in the focused pane -> input-source identifier).
    std::map<QString, std::map<QString, QString>> commandRules;
    Integrations integrations;
    KeyConfig keys;
    VoiceConfig voice;
    PolishConfig polish;
    // Application identifier -> how polished text is delivered there.
    std::map<QString, TextMode> textModes;
    ClipboardConfig clipboard;
    MarkdownConfig markdown;
    JSONConfig json;
    TmuxPiPConfig tmuxPiP;
    SafariPiPConfig safariPiP;
    SlashSwitchConfig slashSwitch;
    LeaderConfig leader;
    VeltoThemeStyle theme = VeltoThemeStyle::liquidGlass;

    // The input source for an application and the program in its focused pane (an empty name counts as a
    // program): the program rule, else the application rule, else the default.
    QString target(const QString& bundleId, const std::optional<QString>& command) const;
    // The text mode rule of the application, else the box for terminals and applications with program
    // rules, else replacing in place.
    TextMode textMode(const QString& bundleId) const;

    // The configuration from the file, or the defaults (written to a new file when there is none). Never
    // fails; a broken file prints one line and is left as it is. A new file's default input source is the
    // user's first one, as `firstInputSource` tells it, when it tells one.
    static Config load(const std::function<std::optional<QString>()>& firstInputSource = {});
    // Writes the configuration to the file; a failure is reported on standard error and changes nothing.
    void save() const;

    friend bool operator==(const Config& a, const Config& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const Config*) {
    using C = Config;
    return std::tuple{
        JsonField{"inputSourcesEnabled", &C::inputSourcesEnabled},
        JsonField{"defaultInputSource", &C::defaultInputSource},
        JsonField{"rules", &C::rules},
        JsonField{"commandRules", &C::commandRules},
        JsonField{"integrations", &C::integrations},
        JsonField{"keys", &C::keys},
        JsonField{"voice", &C::voice},
        JsonField{"polish", &C::polish},
        JsonField{"textModes", &C::textModes},
        JsonField{"clipboard", &C::clipboard},
        JsonField{"markdown", &C::markdown},
        JsonField{"json", &C::json},
        JsonField{"tmuxPiP", &C::tmuxPiP},
        JsonField{"safariPiP", &C::safariPiP},
        JsonField{"slashSwitch", &C::slashSwitch},
        JsonField{"leader", &C::leader},
        JsonField{"theme", &C::theme},
    };
}

} // namespace velto
