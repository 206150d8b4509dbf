#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// What a top-level window says about the application it belongs to.
struct WindowIdentity {
    // The desktop-file id the window announces itself (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE).
    QString desktopFileId;
    // The two halves of WM_CLASS.
    QString instanceName;
    QString className;
};

// The application identifier of a window: applications that exist under the same name elsewhere report
// that platform's reverse-DNS identifier, so stored rules keep working; any other application its
// desktop-file id, else its WM_CLASS instance name. Nothing when the window names no application.
std::optional<QString> applicationIdFor(const WindowIdentity& window);

// The desktop-file ids under which an application identifier may be installed: the names the table above
// turns into it, then the identifier itself.
QStringList desktopFileIdsFor(const QString& applicationId);

} // namespace velto
