#pragma once

#include "velto/multiplexers/multiplexer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QSettings;

namespace velto {

// The names the terminal hooks signal under (they call `velto-notify NAME [STATE]`), and the hook snippet
// files users source from their shell and tmux configuration.
namespace Hooks {

inline const QString commandSignal = QStringLiteral("com.korvane.velto.command");
// Its state is the process id of the shell that posted it.
inline const QString ghosttySignal = QStringLiteral("com.korvane.velto.ghostty");
// "com.korvane.velto.zellij" or "com.korvane.velto.tmux".
QString focusSignal(MultiplexerKind kind);

inline const QString shellSnippet = QStringLiteral("velto.zsh");
inline const QString tmuxSnippet = QStringLiteral("velto.tmux");
// Configuration files (relative to the home directory) that source the snippets.
inline const QStringList shellConfigFiles{QStringLiteral(".zshrc")};
inline const QStringList tmuxConfigFiles{QStringLiteral(".tmux.conf"),
                                         QStringLiteral(".config/tmux/tmux.conf")};

bool shellHookInstalled();
bool tmuxHookInstalled();

} // namespace Hooks

// When each hook last signalled, kept in the user defaults under "lastSignal." and the signal's name
// ("tmux", "zellij", "shellHook", "ghostty"), and whether a hook snippet is installed.
namespace Signals {

// Stores `at` to the whole second; a time within the second already stored writes nothing.
void record(QSettings& defaults, const QString& name, const QDateTime& at);
// Nothing when no date is stored under the name.
std::optional<QDateTime> last(const QSettings& defaults, const QString& name);
// Whether "~/.config/velto/<snippet>" exists and a non-comment line of one of `files` (relative to the home
// directory) names it together with a sourcing word ("source", "source-file" or ".").
bool installed(const QString& snippet, const QStringList& files);

} // namespace Signals

} // namespace velto
