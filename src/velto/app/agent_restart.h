#pragma once

#include <QString>

#include <functional>
#include <optional>

class QSettings;

namespace velto {

class ProcessImage;

// Runs the program again in the same process: the same executable with the single argument `run`, as a lean
// background agent, or `settings`, as an agent that shows its settings. The single-instance lock is
// close-on-exec, so the new image takes it again.
class AgentRestart final {
public:
    // `executable`: the program's own file, read at start-up; without one nothing is ever restarted.
    // `defaults` are written out before the image goes.
    AgentRestart(std::optional<QString> executable, ProcessImage& image, QSettings& defaults,
                 std::function<void(const QString& line)> print);

    // Each replaces the process image. Returns only when there is no executable (silently) or the
    // replacement failed, which it reports in one line; the agent then goes on as it is.
    void lean();
    // Hands the lean agent's resident memory on to the image that shows the settings.
    void showingSettings();

    // The resident memory, in bytes, that the lean agent had when it restarted itself to show the settings,
    // as it handed it on to this image; nothing when this image was not started so. Taken once, so that no
    // later image or child sees it.
    static std::optional<qint64> takeLeanResidentMemory();

private:
    void run(const QString& announcement, const QString& argument);

    std::optional<QString> executable_;
    ProcessImage& image_;
    QSettings& defaults_;
    std::function<void(const QString&)> print_;
};

} // namespace velto
