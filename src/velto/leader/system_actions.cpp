#include "velto/leader/system_actions.h"

#include "base/child_process.h"
#include "base/enum_cases.h"
#include "base/executable_search.h"
#include "base/executor.h"
#include "platform/pasteboard.h"
#include "velto/leader/window_manager.h"

#include <QColorSpace>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace velto {
namespace {

// The first of the tools found, with its path; nothing when none is.
struct FoundTool {
    QString name;
    QString path;
};

std::optional<FoundTool> firstFound(std::initializer_list<const char*> names, const QString& pathVariable) {
    for (const char* name : names)
        if (const std::optional<QString> path = findExecutable(QString::fromLatin1(name), pathVariable))
            return FoundTool{QString::fromLatin1(name), *path};
    return std::nullopt;
}

QString missingLine(SystemAction action, const QString& tools) {
    return rawName(action) + QStringLiteral(": ") + tools + QStringLiteral(" not found");
}

ChildResult readTool(const ChildRunner& runner, const QString& path, const QStringList& arguments) {
    return runner.run({.program = path,
                       .arguments = arguments,
                       // The tools' output is read in one form, whatever the user's language.
                       .environment = {QStringLiteral("LC_ALL=C")},
                       .limit = SystemActions::toolLimit});
}

// Whether the tool exited with status 0; the system actions report no other failure.
bool runTool(const ChildRunner& runner, const QString& path, const QStringList& arguments) {
    return readTool(runner, path, arguments).ok();
}

// Whether any channel of the volume the tool printed is above zero: pactl lists each channel as a
// percentage, wpctl prints one factor ("Volume: 0.35").
bool anyChannelAudible(const QString& toolName, const QByteArray& output) {
    const QString text = QString::fromUtf8(output);
    if (toolName == u"wpctl") {
        static const QRegularExpression factor(QStringLiteral("Volume:\\s*([0-9.]+)"));
        const QRegularExpressionMatch match = factor.match(text);
        return match.hasMatch() && match.captured(1).toDouble() > 0;
    }
    static const QRegularExpression percentage(QStringLiteral("(\\d+)%"));
    for (QRegularExpressionMatchIterator it = percentage.globalMatch(text); it.hasNext();)
        if (it.next().captured(1).toLongLong() > 0)
            return true;
    return false;
}

} // namespace

QString colorCode(const QColor& color) {
    QColor srgb = color;
    if (srgb.spec() != QColor::Rgb && srgb.spec() != QColor::ExtendedRgb)
        srgb = srgb.toRgb();
    const auto channel = [](float value) {
        return std::clamp(static_cast<int>(std::lround(value * 255.0F)), 0, 255);
    };
    return QString::asprintf("#%02X%02X%02X", channel(srgb.redF()), channel(srgb.greenF()),
                             channel(srgb.blueF()));
}

SystemActions::SystemActions(Services services)
    : services_(std::move(services)) {
}

void SystemActions::execute(SystemAction action) {
    const ChildRunner& runner = services_.runner;
    const QString path = services_.pathVariable;
    switch (action) {
    case SystemAction::muteMic:
        runTools([&runner, path, action]() -> std::optional<QString> {
            const std::optional<FoundTool> tool = firstFound({"pactl", "wpctl"}, path);
            if (!tool)
                return missingLine(action, QStringLiteral("pactl or wpctl"));
            const bool pulse = tool->name == u"pactl";
            const QString source =
                pulse ? QStringLiteral("@DEFAULT_SOURCE@") : QStringLiteral("@DEFAULT_AUDIO_SOURCE@");
            const ChildResult volume = readTool(
                runner, tool->path,
                {pulse ? QStringLiteral("get-source-volume") : QStringLiteral("get-volume"), source});
            if (!volume)
                return std::nullopt;
            // A muted input comes back at full volume, not at its earlier level.
            const QString level =
                anyChannelAudible(tool->name, volume.value()) ? QStringLiteral("0%") : QStringLiteral("100%");
            runTool(
                runner, tool->path,
                {pulse ? QStringLiteral("set-source-volume") : QStringLiteral("set-volume"), source, level});
            return std::nullopt;
        });
        break;
    case SystemAction::sleepDisplay:
        runTools([&runner, path, action]() -> std::optional<QString> {
            const std::optional<FoundTool> xset = firstFound({"xset"}, path);
            if (!xset)
                return missingLine(action, QStringLiteral("xset"));
            runTool(runner, xset->path,
                    {QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off")});
            return std::nullopt;
        });
        break;
    case SystemAction::lockScreen:
        runTools([&runner, path, action]() -> std::optional<QString> {
            const std::optional<QString> loginctl = findExecutable(QStringLiteral("loginctl"), path);
            // Without a login session to lock, the screen saver locks the display.
            if (loginctl && runTool(runner, *loginctl, {QStringLiteral("lock-session")}))
                return std::nullopt;
            const std::optional<QString> screensaver =
                findExecutable(QStringLiteral("xdg-screensaver"), path);
            if (!screensaver)
                return loginctl ? std::nullopt
                                : std::optional<QString>(
                                      missingLine(action, QStringLiteral("loginctl or xdg-screensaver")));
            runTool(runner, *screensaver, {QStringLiteral("lock")});
            return std::nullopt;
        });
        break;
    case SystemAction::colorPicker:
        services_.colors.sample([&pasteboard = services_.pasteboard](const QColor& color) {
            // Recorded by clipboard history like any other copy: it is the user's own pick.
            pasteboard.clear();
            pasteboard.write({{{PasteboardType::plainText, colorCode(color).toUtf8()}}});
        });
        break;
    case SystemAction::showDesktop:
        services_.windows.showDesktop();
        break;
    case SystemAction::restart:
        // A restart ends every program without saving: never without the user's word.
        services_.restartConfirmation.ask([this, &runner, path, action] {
            runTools([&runner, path, action]() -> std::optional<QString> {
                const std::optional<FoundTool> systemctl = firstFound({"systemctl"}, path);
                if (!systemctl)
                    return missingLine(action, QStringLiteral("systemctl"));
                runTool(runner, systemctl->path, {QStringLiteral("reboot")});
                return std::nullopt;
            });
        });
        break;
    }
}

void SystemActions::runTools(std::function<std::optional<QString>()> job) {
    services_.executor.submit([job = std::move(job), print = services_.print]() -> Executor::Continuation {
        const std::optional<QString> line = job();
        if (!line)
            return {};
        return [print, line = *line] { print(line); };
    });
}

} // namespace velto
