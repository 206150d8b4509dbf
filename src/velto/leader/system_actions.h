#pragma once

#include "velto/config/leader_config.h"

#include <QColor>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velto {

class ChildRunner;
class Executor;
class Pasteboard;
class WindowManager;

// Asks the user before the computer restarts.
class RestartConfirmation {
public:
    virtual ~RestartConfirmation() = default;
    // `restart` runs on the main thread when, and only when, the user chose to restart.
    virtual void ask(std::function<void()> restart) = 0;
};

// Lets the user pick a colour from the screen.
class ColorSampler {
public:
    virtual ~ColorSampler() = default;
    // `picked` runs on the main thread with the colour the user clicked; never when the user cancelled.
    virtual void sample(std::function<void(const QColor&)> picked) = 0;
};

// The colour as the clipboard gets it: "#RRGGBB" in upper-case hexadecimal, from its sRGB form.
QString colorCode(const QColor& color);

// Carries out the leader menu's system actions through the desktop's own tools, run without a shell and away
// from the main thread. An action that did not do what its title says is reported: one line for the log and
// a message for the user, a missing tool by the line that names the action and the tool. Main thread only.
class SystemActions final {
public:
    struct Services {
        const ChildRunner& runner;
        Executor& executor;
        WindowManager& windows;
        Pasteboard& pasteboard;
        ColorSampler& colors;
        RestartConfirmation& restartConfirmation;
        // Receives the line of an action that failed.
        std::function<void(const QString& line)> print;
        // Shows the user, on the screen, why an action did not do what it says.
        std::function<void(const QString& message)> tell;
        // The text of a key of the program's texts in the user's language (keys "leader.failed.…").
        std::function<QString(const QString& key)> texts;
        // Where the tools are looked for: the absolute directories of this PATH value.
        QString pathVariable;
    };

    // Why an action did not do what it says: the line for the log, and the key of the message the user
    // reads; without a key the user reads the line.
    struct Failure {
        QString line;
        QString messageKey = {};
    };

    // The longest a tool may run.
    static constexpr std::chrono::milliseconds toolLimit{10000};

    explicit SystemActions(Services services);
    SystemActions(const SystemActions&) = delete;
    SystemActions& operator=(const SystemActions&) = delete;

    // Returns before the tools it starts have finished.
    void execute(SystemAction action);

private:
    // Runs `job` on a worker, then reports the failure it returned, if any.
    void runTools(std::function<std::optional<Failure>()> job);

    Services services_;
};

} // namespace velto
