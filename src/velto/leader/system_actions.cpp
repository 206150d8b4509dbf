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
#include <array>
#include <cmath>
#include <optional>
#include <thread>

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

using Failure = SystemActions::Failure;

Failure missingTool(SystemAction action, const QString& tools) {
    return {rawName(action) + QStringLiteral(": ") + tools + QStringLiteral(" not found")};
}

// An action whose tool answered but did not do it: the log line has the tool's own words.
Failure failed(SystemAction action, const QString& why, const char* messageKey) {
    return {rawName(action) + QStringLiteral(" failed: ") + why, QString::fromLatin1(messageKey)};
}

ChildResult readTool(const ChildRunner& runner, const QString& path, const QStringList& arguments) {
    return runner.run({.program = path,
                       .arguments = arguments,
                       // The tools' output is read in one form, whatever the user's language.
                       .environment = {QStringLiteral("LC_ALL=C")},
                       .limit = SystemActions::toolLimit,
                       .errors = ChildProcess::Errors::capture});
}

// The reason a tool gave, or its name where it gave none.
QString reasonOf(const ChildResult& result, const QString& tool) {
    const QString message = result.failure().message.trimmed();
    return message.isEmpty() ? tool + QStringLiteral(" did not succeed") : message;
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

// A screen saver of a desktop on the session bus, and its call that locks the screen at once.
struct ScreenSaverService {
    const char* name;
    const char* path;
    const char* method;
    // The call's argument in dbus-send's form, where it takes one.
    const char* argument;
};

// The screen savers the desktops run: the common interface (KDE Plasma, LXQt, Xfce's own and others), then
// those of GNOME, Cinnamon, MATE and Xfce under their own names.
constexpr std::array<ScreenSaverService, 5> screenSavers{{
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver.Lock", nullptr},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver.Lock", nullptr},
    {"org.cinnamon.ScreenSaver", "/org/cinnamon/ScreenSaver", "org.cinnamon.ScreenSaver.Lock", "string:"},
    {"org.mate.ScreenSaver", "/org/mate/ScreenSaver", "org.mate.ScreenSaver.Lock", nullptr},
    {"org.xfce.ScreenSaver", "/org/xfce/ScreenSaver", "org.xfce.ScreenSaver.Lock", nullptr},
}};

// Whether a screen saver of the desktop took the call to lock: a service that is not there, or that cannot
// lock, answers with an error.
bool screenSaverLocked(const ChildRunner& runner, const QString& pathVariable) {
    const std::optional<QString> dbusSend = findExecutable(QStringLiteral("dbus-send"), pathVariable);
    if (!dbusSend)
        return false;
    for (const ScreenSaverService& service : screenSavers) {
        QStringList arguments{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                              QStringLiteral("--dest=") + QLatin1String(service.name),
                              QLatin1String(service.path), QLatin1String(service.method)};
        if (service.argument)
            arguments << QLatin1String(service.argument);
        if (readTool(runner, *dbusSend, arguments))
            return true;
    }
    return false;
}

// How long a locker that listens to the login manager gets to say that the session is locked.
constexpr std::chrono::milliseconds sessionLockWait{3000};
constexpr std::chrono::milliseconds sessionLockCheckInterval{100};

// Whether the login manager's session got locked. The login manager only asks the session's locker, and
// takes the request whether or not one listens: the lock counts once the session says it is locked.
bool sessionLocked(const ChildRunner& runner, const QString& pathVariable) {
    const std::optional<QString> loginctl = findExecutable(QStringLiteral("loginctl"), pathVariable);
    if (!loginctl || !readTool(runner, *loginctl, {QStringLiteral("lock-session")}))
        return false;
    const QStringList lockedHint{QStringLiteral("show-session"), QStringLiteral("auto"),
                                 QStringLiteral("--property=LockedHint"), QStringLiteral("--value")};
    for (auto waited = std::chrono::milliseconds::zero(); waited < sessionLockWait;
         waited += sessionLockCheckInterval) {
        const ChildResult hint = readTool(runner, *loginctl, lockedHint);
        if (!hint)
            return false;
        if (hint.value().trimmed() == "yes")
            return true;
        std::this_thread::sleep_for(sessionLockCheckInterval);
    }
    return false;
}

// Whether the desktop's screen saver tool locked the screen; it refuses where it knows no locker.
bool screenSaverToolLocked(const ChildRunner& runner, const QString& pathVariable) {
    const std::optional<QString> tool = findExecutable(QStringLiteral("xdg-screensaver"), pathVariable);
    return tool && readTool(runner, *tool, {QStringLiteral("lock")});
}

// Whether the X server can turn the display off: `xset q` tells the monitor's power state only then.
bool hasDisplayPowerControl(const ChildRunner& runner, const QString& xset) {
    const ChildResult state = readTool(runner, xset, {QStringLiteral("q")});
    return state && state.value().contains("Monitor is");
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
        runTools([&runner, path, action]() -> std::optional<Failure> {
            const std::optional<FoundTool> tool = firstFound({"pactl", "wpctl"}, path);
            if (!tool)
                return missingTool(action, QStringLiteral("pactl or wpctl"));
            const bool pulse = tool->name == u"pactl";
            const QString source =
                pulse ? QStringLiteral("@DEFAULT_SOURCE@") : QStringLiteral("@DEFAULT_AUDIO_SOURCE@");
            const ChildResult volume = readTool(
                runner, tool->path,
                {pulse ? QStringLiteral("get-source-volume") : QStringLiteral("get-volume"), source});
            if (!volume)
                return failed(action, reasonOf(volume, tool->name), "leader.failed.mute_mic");
            // A muted input comes back at full volume, not at its earlier level.
            const QString level =
                anyChannelAudible(tool->name, volume.value()) ? QStringLiteral("0%") : QStringLiteral("100%");
            const ChildResult set = readTool(
                runner, tool->path,
                {pulse ? QStringLiteral("set-source-volume") : QStringLiteral("set-volume"), source, level});
            if (!set)
                return failed(action, reasonOf(set, tool->name), "leader.failed.mute_mic");
            return std::nullopt;
        });
        break;
    case SystemAction::sleepDisplay:
        runTools([&runner, path, action]() -> std::optional<Failure> {
            const std::optional<FoundTool> xset = firstFound({"xset"}, path);
            if (!xset)
                return missingTool(action, QStringLiteral("xset"));
            // xset says a server without power control cannot do it, and still exits with success.
            if (!hasDisplayPowerControl(runner, xset->path))
                return failed(action, QStringLiteral("the X server has no display power control (DPMS)"),
                              "leader.failed.sleep_display");
            const ChildResult off =
                readTool(runner, xset->path, {QStringLiteral("dpms"), QStringLiteral("force"), QStringLiteral("off")});
            if (!off)
                return failed(action, reasonOf(off, xset->name), "leader.failed.sleep_display");
            return std::nullopt;
        });
        break;
    case SystemAction::lockScreen:
        runTools([&runner, path, action]() -> std::optional<Failure> {
            // What the desktop locks with: its screen saver, else the session's locker through the login
            // manager, else whatever the desktop's screen saver tool knows.
            if (screenSaverLocked(runner, path) || sessionLocked(runner, path) ||
                screenSaverToolLocked(runner, path))
                return std::nullopt;
            return failed(action, QStringLiteral("no screen locker answered"), "leader.failed.lock_screen");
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
            runTools([&runner, path, action]() -> std::optional<Failure> {
                const std::optional<FoundTool> systemctl = firstFound({"systemctl"}, path);
                if (!systemctl)
                    return missingTool(action, QStringLiteral("systemctl"));
                const ChildResult reboot = readTool(runner, systemctl->path, {QStringLiteral("reboot")});
                if (!reboot)
                    return failed(action, reasonOf(reboot, systemctl->name), "leader.failed.restart");
                return std::nullopt;
            });
        });
        break;
    }
}

void SystemActions::runTools(std::function<std::optional<Failure>()> job) {
    services_.executor.submit([job = std::move(job), print = services_.print, tell = services_.tell,
                               texts = services_.texts]() -> Executor::Continuation {
        std::optional<Failure> failure = job();
        if (!failure)
            return {};
        // The message is looked up on the main thread, in the language the user has then.
        return [print, tell, texts, failure = std::move(*failure)] {
            print(failure.line);
            tell(failure.messageKey.isEmpty() ? failure.line : texts(failure.messageKey));
        };
    });
}

} // namespace velto
