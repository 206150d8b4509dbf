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
// from the main thread. Nothing is reported but a missing tool, which gets one line naming the action and
// the tool. Main thread only.
class SystemActions final {
public:
    struct Services {
        const ChildRunner& runner;
        Executor& executor;
        WindowManager& windows;
        Pasteboard& pasteboard;
        ColorSampler& colors;
        RestartConfirmation& restartConfirmation;
        std::function<void(const QString& line)> print;
        // Where the tools are looked for: the absolute directories of this PATH value.
        QString pathVariable;
    };

    // The longest a tool may run.
    static constexpr std::chrono::milliseconds toolLimit{10000};

    explicit SystemActions(Services services);
    SystemActions(const SystemActions&) = delete;
    SystemActions& operator=(const SystemActions&) = delete;

    // Returns before the tools it starts have finished.
    void execute(SystemAction action);

private:
    // Runs `job` on a worker, then prints what it returned, if anything.
    void runTools(std::function<std::optional<QString>()> job);

    Services services_;
};

} // namespace velto
