#pragma once

#include "platform/input_sources.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The XKB layout an input method of a framework types with when it is a plain keyboard layout; an empty
// layout when it is not one (a Chinese input method, for instance).
struct FrameworkLayout {
    QString layout;
    QString variant;
    // XKB options (comma-separated) the input method adds to those in use.
    QString options;
};

// Makes a framework's layout the one the keyboard types in, for every client: an empty layout is the
// session's own. Whether the keyboard types in it now.
using FrameworkLayoutLoader = std::function<bool(const FrameworkLayout& layout)>;

// The layout of fcitx5's keyboard input methods, named "keyboard-<layout>" or "keyboard-<layout>-<variant>"
// (layout names hold no dash; variant names may); an empty layout for any other input method.
FrameworkLayout fcitx5KeyboardLayout(const QString& name);

// The layout ("xkb:ru", "xkb:de:nodeadkeys") a framework types the keys in itself while the input source
// with this id ("fcitx5:keyboard-ru") is current, leaving the keymap's layout as it is: fcitx5 turns the
// keycodes of its keyboard input methods into their layout's characters. Nothing for any other source, whose
// keys type as the keymap has them (IBus has its engine's layout loaded into the keymap).
std::optional<std::string> frameworkTypingLayoutOf(std::string_view sourceId);

// The layout ("xkb:ru") the keys type in once the input source with this id is current: that of fcitx5's
// keyboard input methods, of IBus's keyboard engines, whose names are "xkb:<layout>:<variant>:<languages>"
// and whose layout IBus loads into the keymap, and an XKB group's own; nothing for any other source.
std::optional<std::string> layoutOfSource(std::string_view sourceId);

// Lets stored rules written for the XKB groups select a framework's keyboard layouts: each source that is a
// plain layout gets the alias "xkb:<layout>[:<variant>]", and the first US one (a plain layout before a
// variant) the macOS identifiers of the US layout. `layouts` holds one entry per source, in the same order.
void addLayoutAliases(std::vector<InputSource>& sources, const std::vector<FrameworkLayout>& layouts);

} // namespace velto
