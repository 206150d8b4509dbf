/*
 * Writes pending settings out and replaces the process with the given executable, run with the
 * argument `run`; without an executable it does nothing.
 */
#include "velto/app/lean_restart.h"

#include "platform/process_image.h"

#include <QSettings>

namespace velto {

LeanRestart::LeanRestart(std::optional<QString> executable, ProcessImage& image, QSettings& defaults,
                         std::function<void(const QString& line)> print)
    : executable_(std::move(executable))
    , image_(image)
    , defaults_(defaults)
    , print_(std::move(print)) {
}

void LeanRestart::run() {
    if (!executable_)
        return;
    print_(QStringLiteral("Settings closed; restarting as a lean background daemon."));
    defaults_.sync();
    const int error = image_.replace(*executable_, {*executable_, QStringLiteral("run")});
    // Reached only when the replacement failed, since a successful one does not return; the caller
    // then carries on.
    print_(QStringLiteral("Re-exec failed (errno %1); continuing.").arg(error));
}

} // namespace velto
