/*
 * Replaces the running process with a fresh run of the same executable, saving the defaults first.
 */
#include "velto/app/agent_restart.h"

#include "base/user_defaults.h"
#include "platform/process_image.h"

#include <QSettings>

namespace velto {

AgentRestart::AgentRestart(std::optional<QString> executable, ProcessImage& image, QSettings& defaults,
                           std::function<void(const QString& line)> print)
    : executable_(std::move(executable))
    , image_(image)
    , defaults_(defaults)
    , print_(std::move(print)) {
}

void AgentRestart::lean() {
    if (!executable_)
        return;
    print_(QStringLiteral("Settings closed; restarting as a lean background daemon."));
    // Must come before replace(): a successful replacement runs no destructors, so nothing later
    // would write them.
    saveUserDefaultsBeforeExit(defaults_);
    // The first argument is the program's own name, by convention; `run` follows it.
    const int error = image_.replace(*executable_, {*executable_, QStringLiteral("run")});
    print_(QStringLiteral("Re-exec failed (errno %1); continuing.").arg(error));
}

} // namespace velto
