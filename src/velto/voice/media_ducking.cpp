#include "velto/voice/media_ducking.h"

#include "base/child_process.h"
#include "base/executable_search.h"
#include "base/executor.h"

#include <QRegularExpression>

#include <algorithm>

namespace velto {
namespace {

constexpr std::chrono::milliseconds toolLimit{3000};

// The sound server's tool and its name for the default output; nothing when neither tool is installed.
struct VolumeTool {
    QString path;
    bool pulse;

    QString sink() const { return pulse ? QStringLiteral("@DEFAULT_SINK@") : QStringLiteral("@DEFAULT_AUDIO_SINK@"); }
};

std::optional<VolumeTool> findVolumeTool(const QString& pathVariable) {
    if (const auto pactl = findExecutable(QStringLiteral("pactl"), pathVariable))
        return VolumeTool{*pactl, true};
    if (const auto wpctl = findExecutable(QStringLiteral("wpctl"), pathVariable))
        return VolumeTool{*wpctl, false};
    return std::nullopt;
}

ChildResult runTool(const ChildRunner& runner, const VolumeTool& tool, QStringList arguments) {
    return runner.run({.program = tool.path,
                       .arguments = std::move(arguments),
                       // The tools' output is read in one form, whatever the user's language.
                       .environment = {QStringLiteral("LC_ALL=C")},
                       .limit = toolLimit});
}

// The volume in percent that the tool printed: pactl lists each channel as a percentage (the first counts),
// wpctl prints one factor ("Volume: 0.35"); nothing when the output holds no number.
std::optional<int> parseVolume(const VolumeTool& tool, const QByteArray& output) {
    const QString text = QString::fromUtf8(output);
    if (tool.pulse) {
        static const QRegularExpression percentage(QStringLiteral("(\\d+)%"));
        const QRegularExpressionMatch match = percentage.match(text);
        return match.hasMatch() ? std::optional(match.captured(1).toInt()) : std::nullopt;
    }
    static const QRegularExpression factor(QStringLiteral("Volume:\\s*([0-9]+(?:\\.[0-9]+)?)"));
    const QRegularExpressionMatch match = factor.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return int(match.captured(1).toDouble() * 100 + 0.5);
}

QString percentArgument(int percent) {
    return QString::number(percent) + QLatin1Char('%');
}

} // namespace

MediaDucking::MediaDucking(Services services)
    : services_(std::move(services)),
      volumeRead_(services_.executor),
      secondSet_(services_.scheduler) {}

void MediaDucking::duck() {
    if (saved_ || reading_)
        return;
    reading_ = true;
    volumeRead_.run(
        [&runner = services_.runner, pathVariable = services_.pathVariable] {
            const auto tool = findVolumeTool(pathVariable);
            std::optional<int> volume;
            if (tool) {
                const ChildResult read =
                    runTool(runner, *tool,
                            {tool->pulse ? QStringLiteral("get-sink-volume") : QStringLiteral("get-volume"),
                             tool->sink()});
                if (read)
                    volume = parseVolume(*tool, read.value());
            }
            return volume;
        },
        [this](std::optional<int> volume) {
            reading_ = false;
            if (!volume || *volume <= 3)
                return;
            saved_ = *volume;
            setVolume(std::max(*volume / 4, 2));
        });
}

void MediaDucking::restore() {
    // A read still on its way no longer ducks anything.
    volumeRead_.cancel();
    reading_ = false;
    if (!saved_)
        return;
    const int volume = *std::exchange(saved_, std::nullopt);
    setVolume(volume);
    secondSet_.schedule(secondRestore, [this, volume] { setVolume(volume); });
}

void MediaDucking::setVolume(int percent) {
    const ChildRunner& runner = services_.runner;
    services_.executor.submit([&runner, pathVariable = services_.pathVariable, percent]() -> Executor::Continuation {
        // A set that fails leaves the volume as it was: there is nobody to tell.
        if (const auto tool = findVolumeTool(pathVariable))
            static_cast<void>(runTool(runner, *tool,
                    {tool->pulse ? QStringLiteral("set-sink-volume") : QStringLiteral("set-volume"), tool->sink(),
                     percentArgument(percent)}));
        return {};
    });
}

} // namespace velto
