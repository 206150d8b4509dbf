#pragma once

#include "velto/config/config.h"

#include <QString>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velto {

class Daemon;
class SettingsWindow;

// How a new configuration takes effect in the agent. The edit path reads the configuration file after an
// edit and hands a valid one to the daemon, the single route by which a configuration takes effect; the
// fan-out then hands each part of the new configuration to whoever needs it, in the order of the entries,
// and only when that part differs from the part last handed (the launched configuration's, at first).
// Main thread only.
class ConfigFanOut final {
public:
    struct Services {
        Daemon& daemon;
        // The open settings window; null while there is none.
        std::function<SettingsWindow*()> settingsWindow;
        std::function<void(const QString& line)> print;
    };

    // `launched`: the configuration the parts were created with.
    ConfigFanOut(const Config& launched, Services services);
    ConfigFanOut(const ConfigFanOut&) = delete;
    ConfigFanOut& operator=(const ConfigFanOut&) = delete;

    // Adds an entry: `apply` receives the part of each new configuration that `pick` takes, when it differs
    // from the part last handed.
    template <typename Pick, typename Apply> void onChange(Pick pick, Apply apply) {
        using Part = std::decay_t<std::invoke_result_t<Pick, const Config&>>;
        entries_.push_back([last = Part(pick(launched_)), pick, apply](const Config& config) mutable {
            Part part = pick(config);
            if (part == last)
                return;
            last = std::move(part);
            apply(last);
        });
    }
    // Adds an entry that receives every new configuration.
    void always(std::function<void(const Config& config)> apply) { entries_.push_back(std::move(apply)); }

    // The daemon's change notice: runs the entries in order.
    void fanOut(const Config& config);
    // The edit path, after an edit of the file at `path`: an unreadable, missing or invalid file is reported
    // in one line and changes nothing; a valid one goes to the daemon, and to an open settings window whose
    // working copy differs from it.
    void configFileChanged(const QString& path);

private:
    const Config launched_;
    Services services_;
    std::vector<std::function<void(const Config&)>> entries_;
};

} // namespace velto
