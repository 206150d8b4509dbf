#include "platform/application_ids.h"

namespace velto {
namespace {

struct KnownApplication {
    // Any of the window's names, compared without regard to case.
    QLatin1StringView windowName;
    QLatin1StringView applicationId;
};

constexpr KnownApplication knownApplications[] = {
    {QLatin1StringView("com.mitchellh.ghostty"), QLatin1StringView("com.mitchellh.ghostty")},
    {QLatin1StringView("ghostty"), QLatin1StringView("com.mitchellh.ghostty")},
    {QLatin1StringView("kitty"), QLatin1StringView("net.kovidgoyal.kitty")},
    {QLatin1StringView("org.wezfurlong.wezterm"), QLatin1StringView("com.github.wez.wezterm")},
    {QLatin1StringView("wezterm"), QLatin1StringView("com.github.wez.wezterm")},
    {QLatin1StringView("alacritty"), QLatin1StringView("org.alacritty")},
    {QLatin1StringView("gnome-terminal-server"), QLatin1StringView("org.gnome.Terminal")},
    {QLatin1StringView("konsole"), QLatin1StringView("org.kde.konsole")},
    {QLatin1StringView("footclient"), QLatin1StringView("foot")},
    {QLatin1StringView("tilix"), QLatin1StringView("com.gexperts.Tilix")},
    // Applications whose windows' names differ from their desktop entries' ids: the settings list them by
    // the entry, and their windows must match the rules made there.
    {QLatin1StringView("urxvt"), QLatin1StringView("rxvt-unicode")},
    // terminology names its windows' instance "main", its class after itself.
    {QLatin1StringView("terminology"), QLatin1StringView("terminology")},
};

} // namespace

std::optional<QString> applicationIdFor(const WindowIdentity& window) {
    for (const QString& name : {window.desktopFileId, window.instanceName, window.className}) {
        for (const KnownApplication& known : knownApplications) {
            if (name.compare(known.windowName, Qt::CaseInsensitive) == 0)
                return QString(known.applicationId);
        }
    }
    for (const QString& name : {window.desktopFileId, window.instanceName, window.className}) {
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

QStringList desktopFileIdsFor(const QString& applicationId) {
    QStringList ids;
    for (const KnownApplication& known : knownApplications) {
        if (applicationId == known.applicationId)
            ids << QString(known.windowName);
    }
    ids << applicationId;
    ids.removeDuplicates();
    return ids;
}

} // namespace velto
