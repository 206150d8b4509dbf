#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

namespace velto {

// One stretch of styled pane text: its characters, their colour and their font.
struct StyledRun {
    QString text;
    QColor color;
    QFont font;

    friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

using StyledText = std::vector<StyledRun>;

// Turns the text of a tmux pane captured with escapes into styled runs for the picture-in-picture panel:
// the select-graphic-rendition sequences disappear, and each stretch between them carries a foreground
// colour and a monospaced font whose weight is bold, light (dim) or regular. Backgrounds, underline,
// italics and the other renditions have no effect.
namespace TmuxANSIParser {

// The light text colour of the panel, used until a sequence sets another.
QColor defaultColor();

// Only the point size of `font` is used; runs use the system's monospaced font.
StyledText parse(const QString& text, const QFont& font);

// The colour of entry `index` of the 256-colour palette; white for anything outside 0 to 255.
QColor colorFrom256(int index);

} // namespace TmuxANSIParser
} // namespace velto
