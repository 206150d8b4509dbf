#pragma once

#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace velto {

class ProcessImage;

// Runs the program again in the same process: the same executable with the single argument `run`, as a lean
// background agent. The single-instance lock is close-on-exec, so the new image takes it again.
class AgentRestart final {
public:
    // `executable`: the program's own file, read at start-up; without one nothing is ever restarted.
    // `defaults` are written out before the image goes.
    AgentRestart(std::optional<QString> executable, ProcessImage& image, QSettings& defaults,
                 std::function<void(const QString& line)> print);

    // Replaces the process image. Returns only when there is no executable (silently) or the replacement
    // failed, which it reports in one line; the agent then goes on as it is.
    void lean();

private:
    std::optional<QString> executable_;
    ProcessImage& image_;
    QSettings& defaults_;
    std::function<void(const QString&)> print_;
};

} // namespace velto
