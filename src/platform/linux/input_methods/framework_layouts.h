#pragma once

#include "platform/input_sources.h"

#include <QString>

#include <functional>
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

// Lets stored rules written for the XKB groups select a framework's keyboard layouts: each source that is a
// plain layout gets the alias "xkb:<layout>[:<variant>]", and the first US one (a plain layout before a
// variant) the macOS identifiers of the US layout. `layouts` holds one entry per source, in the same order.
void addLayoutAliases(std::vector<InputSource>& sources, const std::vector<FrameworkLayout>& layouts);

} // namespace velto
