#pragma once

#include "velto/app/wiring/feature_wiring.h"

#include <QString>

#include <functional>

namespace velto {

class Daemon;
class SettingsWindow;
class TriggerSetup;

// How a new configuration takes effect in the agent. The edit path reads the configuration file after an
// edit and hands a valid one to the daemon, the single route by which a configuration takes effect; the
// fan-out then hands it to every feature in their order (each takes its own section when it changed) and
// sets the triggers again. Main thread only.
class ConfigFanOut final {
public:
    struct Services {
        Daemon& daemon;
        // The open settings window; null while there is none.
        std::function<SettingsWindow*()> settingsWindow;
        std::function<void(const QString& line)> print;
    };

    ConfigFanOut(const FeatureList& features, TriggerSetup& triggers, Services services);
    ConfigFanOut(const ConfigFanOut&) = delete;
    ConfigFanOut& operator=(const ConfigFanOut&) = delete;

    // The daemon's change notice.
    void fanOut(const Config& config);
    // The edit path, after an edit of the file at `path`: an unreadable, missing or invalid file is reported
    // in one line and changes nothing; a valid one goes to the daemon, and to an open settings window whose
    // working copy differs from it.
    void configFileChanged(const QString& path);

private:
    const FeatureList& features_;
    TriggerSetup& triggers_;
    Services services_;
};

} // namespace velto
