#pragma once

#include "platform/input_sources.h"

#include <QString>

#include <vector>

namespace velto {

// The XKB layout an input method of a framework types with when it is a plain keyboard layout; an empty
// layout when it is not one (a Chinese input method, for instance).
struct FrameworkLayout {
    QString layout;
    QString variant;
};

// Lets stored rules written for the XKB groups select a framework's keyboard layouts: each source that is a
// plain layout gets the alias "xkb:<layout>[:<variant>]", and the first US one (a plain layout before a
// variant) the macOS identifiers of the US layout. `layouts` holds one entry per source, in the same order.
void addLayoutAliases(std::vector<InputSource>& sources, const std::vector<FrameworkLayout>& layouts);

} // namespace velto
