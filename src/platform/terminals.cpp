#include "platform/terminals.h"

#include "base/text_compare.h"

namespace velto {

namespace Terminals {

const std::vector<QString>& bundleIds() {
    static const std::vector<QString> ids{
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("com.apple.Terminal"),
        QStringLiteral("com.googlecode.iterm2"), QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("net.kovidgoyal.kitty"),  QStringLiteral("org.alacritty"),
        QStringLiteral("dev.warp.Warp-Stable"),
    };
    return ids;
}

const std::vector<QString>& linuxDesktopIds() {
    // GNOME Terminal, Konsole, xterm, foot, Tilix and Terminator.
    static const std::vector<QString> ids{
        QStringLiteral("org.gnome.Terminal"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("xterm"),
        QStringLiteral("foot"),
        QStringLiteral("com.gexperts.Tilix"),
        QStringLiteral("terminator"),
    };
    return ids;
}

bool contains(const QString& id) {
    return containsText(bundleIds(), id) || containsText(linuxDesktopIds(), id);
}

} // namespace Terminals

} // namespace velto
