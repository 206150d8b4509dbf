/*
 * Turns input-source ids and fcitx5 input method names into XKB layout ids. Both id lookups go
 * through fcitx5KeyboardLayout() for fcitx5 names, and layoutOfSource() then tries the IBus and
 * plain XKB forms. addLayoutAliases() writes the same layout ids into a list of sources. An empty
 * layout means "not a keyboard layout" throughout.
 */
#include "platform/linux/input_methods/framework_layouts.h"

#include <QStringList>

#include <algorithm>

namespace velto {
namespace {

// An input-source id of fcitx5's ("fcitx5:<input method>").
constexpr std::string_view fcitx5Prefix = "fcitx5:";
// An input-source id of an IBus keyboard engine's ("ibus:xkb:<layout>:<variant>:<languages>").
constexpr std::string_view ibusKeyboardPrefix = "ibus:xkb:";

// The input-source id of a layout, "xkb:<layout>[:<variant>]", as the XKB groups list theirs.
QString layoutId(const FrameworkLayout& layout) {
    return layout.variant.isEmpty() ? QStringLiteral("xkb:") + layout.layout
                                    : QStringLiteral("xkb:") + layout.layout + u':' + layout.variant;
}

} // namespace

FrameworkLayout fcitx5KeyboardLayout(const QString& name) {
    static const QLatin1StringView prefix("keyboard-");
    if (!name.startsWith(prefix))
        return {};
    const QString rest = name.mid(prefix.size());
    // Only the first dash splits: "keyboard-us-altgr-intl" gives layout "us" and variant
    // "altgr-intl", while "keyboard-ru" gives "ru" with no variant.
    const qsizetype dash = rest.indexOf(u'-');
    return dash < 0 ? FrameworkLayout{rest, {}, {}}
                    : FrameworkLayout{rest.left(dash), rest.mid(dash + 1), {}};
}

std::optional<std::string> frameworkTypingLayoutOf(std::string_view sourceId) {
    if (!sourceId.starts_with(fcitx5Prefix))
        return std::nullopt;
    sourceId.remove_prefix(fcitx5Prefix.size());
    const FrameworkLayout layout =
        fcitx5KeyboardLayout(QString::fromUtf8(sourceId.data(), static_cast<qsizetype>(sourceId.size())));
    if (layout.layout.isEmpty())
        return std::nullopt;
    return layoutId(layout).toStdString();
}

std::optional<std::string> layoutOfSource(std::string_view sourceId) {
    if (std::optional<std::string> framework = frameworkTypingLayoutOf(sourceId))
        return framework;
    if (sourceId.starts_with(ibusKeyboardPrefix)) {
        sourceId.remove_prefix(ibusKeyboardPrefix.size());
        // "ibus:xkb:de:nodeadkeys:ger" splits into "de", "nodeadkeys" and "ger" and gives
        // "xkb:de:nodeadkeys". "ibus:xkb:us::eng" has an empty variant and gives "xkb:us"; the
        // languages are dropped.
        const QStringList parts =
            QString::fromUtf8(sourceId.data(), static_cast<qsizetype>(sourceId.size())).split(u':');
        if (parts.size() < 2 || parts[0].isEmpty())
            return std::nullopt;
        return layoutId({parts[0], parts[1], {}}).toStdString();
    }
    if (sourceId.starts_with("xkb:"))
        return std::string(sourceId);
    return std::nullopt;
}

void addLayoutAliases(std::vector<InputSource>& sources, const std::vector<FrameworkLayout>& layouts) {
    // The shorter list sets the bound, so an index is valid in both.
    const std::size_t count = std::min(sources.size(), layouts.size());
    for (std::size_t index = 0; index < count; ++index) {
        const FrameworkLayout& layout = layouts[index];
        if (layout.layout.isEmpty())
            continue;
        sources[index].aliases << layoutId(layout);
    }
    // Returns count when no US layout is found, which is never a valid index.
    const auto firstUs = [&](bool plain) -> std::size_t {
        for (std::size_t index = 0; index < count; ++index) {
            if (layouts[index].layout == QLatin1String("us") && (!plain || layouts[index].variant.isEmpty()))
                return index;
        }
        return count;
    };
    // With de, us(intl) and us, the plain us at index 2 gets the macOS identifiers; without it,
    // us(intl) at index 1 does.
    std::size_t us = firstUs(true);
    if (us == count)
        us = firstUs(false);
    if (us < count)
        sources[us].aliases << QStringLiteral("com.apple.keylayout.ABC")
                            << QStringLiteral("com.apple.keylayout.US");
}

} // namespace velto
