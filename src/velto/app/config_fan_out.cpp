/*
 * Takes an edited configuration file to the daemon and spreads a configuration over the features
 * and triggers. The two halves do not call each other: the edit path ends at the daemon and the
 * settings window.
 */
#include "velto/app/config_fan_out.h"

#include "velto/app/trigger_setup.h"
#include "velto/config/config_file.h"
#include "velto/daemon/daemon.h"
#include "velto/settings/settings_window.h"

namespace velto {

ConfigFanOut::ConfigFanOut(const FeatureList& features, TriggerSetup& triggers, Services services)
    : features_(features)
    , triggers_(triggers)
    , services_(std::move(services)) {
}

void ConfigFanOut::fanOut(const Config& config) {
    for (const auto& feature : features_)
        feature->updateConfig(config);
    // Comes last, so the features already have the new configuration when the triggers are set.
    triggers_.apply(config);
}

void ConfigFanOut::configFileChanged(const QString& path) {
    const ConfigFileRead read = readConfigFile(path);
    if (read.outcome != ConfigFileRead::Outcome::loaded) {
        const QString error = read.outcome == ConfigFileRead::Outcome::missing
                                  ? QStringLiteral("no file at %1").arg(path)
                                  : read.error;
        services_.print(QStringLiteral("Ignoring invalid config edit: ") + error);
        return;
    }
    services_.daemon.update(read.config);
    // Asked for on each edit, after the daemon's update, so no window pointer is kept between
    // edits.
    SettingsWindow* window = services_.settingsWindow();
    if (window && window->config() != read.config)
        window->setConfig(read.config);
}

} // namespace velto
