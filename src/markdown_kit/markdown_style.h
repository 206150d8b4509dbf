#pragma once

#include "markdown_kit/markdown_config.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// The page's theme stylesheet and the user's own stylesheets.
namespace MarkdownStyle {

// The theme stylesheet for a settings section: the color-scheme and the custom properties that base.css
// uses, for the page theme, a separate code theme when one is chosen, and the layout.
QString css(const MarkdownConfig& config);

// The names of the ".css" files (any letter case) in the user stylesheet folder, in natural order; empty
// when the folder cannot be listed.
QStringList stylesheets(const QString& folder = VeltoPaths::stylesheets());

// The text of one user stylesheet; nothing for an empty name, a name with a folder part, or a file that
// cannot be read as UTF-8.
std::optional<QString> stylesheet(const QString& name, const QString& folder = VeltoPaths::stylesheets());

} // namespace MarkdownStyle

} // namespace velto
