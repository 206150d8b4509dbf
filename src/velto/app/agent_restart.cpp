#include "velto/app/agent_restart.h"

#include "base/own_memory.h"
#include "base/user_defaults.h"
#include "platform/process_image.h"

#include <QSettings>

namespace velto {

namespace {

// Where the lean agent's resident memory travels to the image that shows the settings: the environment
// survives the replacement of the image.
constexpr const char* leanResidentVariable = "VELTO_LEAN_RESIDENT_BYTES";

} // namespace

AgentRestart::AgentRestart(std::optional<QString> executable, ProcessImage& image, QSettings& defaults,
                           std::function<void(const QString& line)> print)
    : executable_(std::move(executable))
    , image_(image)
    , defaults_(defaults)
    , print_(std::move(print)) {
}

void AgentRestart::lean() {
    run(QStringLiteral("Settings closed; restarting as a lean background daemon."), QStringLiteral("run"));
}

void AgentRestart::showingSettings() {
    qputenv(leanResidentVariable, QByteArray::number(residentMemoryBytes()));
    run(QStringLiteral("Settings requested; restarting to show them."), QStringLiteral("settings"));
    qunsetenv(leanResidentVariable);
}

std::optional<qint64> AgentRestart::takeLeanResidentMemory() {
    bool read = false;
    const qint64 bytes = qEnvironmentVariable(leanResidentVariable).toLongLong(&read);
    qunsetenv(leanResidentVariable);
    return read && bytes > 0 ? std::optional<qint64>(bytes) : std::nullopt;
}

void AgentRestart::run(const QString& announcement, const QString& argument) {
    if (!executable_)
        return;
    print_(announcement);
    saveUserDefaultsBeforeExit(defaults_);
    const int error = image_.replace(*executable_, {*executable_, argument});
    print_(QStringLiteral("Re-exec failed (errno %1); continuing.").arg(error));
}

} // namespace velto
