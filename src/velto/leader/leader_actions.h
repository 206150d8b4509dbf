#pragma once

#include "velto/leader/leader_engine.h"

#include <QString>

namespace velto {

class AppOpener;
class ChildRunner;
class SystemActions;
class TextActions;
class WindowManager;

// Runs a leader menu's shell command with "-c" of zsh where it is installed, else of the POSIX shell:
// neither a login nor an interactive shell, detached, with the program's environment, folder and output.
// Nobody waits for it, and a failure to start is not reported.
void runShellCommand(const ChildRunner& runner, const QString& command);

// Carries out the leader menu's commands outside leader mode through the program's services; each returns
// before the work it starts has finished. Main thread only.
class LeaderActions final : public LeaderActionRunner {
public:
    struct Services {
        AppOpener& apps;
        WindowManager& windows;
        SystemActions& system;
        TextActions& text;
        const ChildRunner& runner;
    };

    explicit LeaderActions(Services services)
        : services_(services) {}

    void openApp(const QString& target) override;
    void window(WindowAction action) override;
    void system(SystemAction action) override;
    void text(TextAction action, std::optional<quint16> chosenBy) override;
    // runShellCommand().
    void shell(const QString& command) override;

private:
    Services services_;
};

} // namespace velto
