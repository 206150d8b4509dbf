#pragma once

#include "velto/app/exit_status.h"
#include "velto/settings/model/login_item.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// What `install` or `uninstall` prints, one entry per line, and the status the command exits with.
struct LaunchAgentOutcome {
    QStringList lines;
    ExitStatus status = ExitStatus::success;
    // Why an install failed, for a caller that says it in words of its own; the lines say it in English.
    std::optional<LoginItemFailure> failure = std::nullopt;
};

// Starts the background agent at every graphical login as a per-user systemd service, and removes it again.
// The service runs the executable with the single argument `run`, restarts it after a failure exit and leaves
// it stopped after a successful one.
namespace LaunchdService {

inline constexpr char kLabel[] = "com.korvane.velto";
inline constexpr char kUnitName[] = "com.korvane.velto.service";
// The tool that loads, enables and starts units. The environment variable VELTO_SYSTEMCTL names another
// program in its place, so tests can record the calls instead of touching the user's service manager.
inline constexpr char kSystemctlPath[] = "/usr/bin/systemctl";

// Writes the unit for `binaryPath` (a leading "~" expanded, symbolic links resolved to the real file), then
// enables and starts the service. With `reload`, a running agent is stopped first, so that a changed unit
// takes effect at once. Fails, having changed nothing, when the unit cannot be written. When systemctl cannot
// reload or enable and start it, the unit that was there before is put back (none when there was none) and
// the failure names the step and quotes systemctl; a reload that fails means that no systemd user session
// runs, which it says first.
LaunchAgentOutcome install(const QString& binaryPath, bool reload);

// Stops and disables the service and deletes its unit. Succeeds when nothing was installed, and says so.
LaunchAgentOutcome uninstall();

// Deletes the unit and its enablement, so that the agent no longer starts at login, and leaves a running
// agent running. Failures are ignored: the caller reads `isEnabled()` afterwards to show the state.
void removeForNextLogin();

// The unit file in the user's systemd folder.
QString unitFilePath();

// Whether the agent starts at the next login: its unit is there and enabled for the graphical session. A unit
// written by an installation whose enabling failed (no user service manager) is not.
bool isEnabled();

} // namespace LaunchdService
} // namespace velto
