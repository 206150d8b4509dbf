#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace velto {

// A label on a rounded plate of `fill`, with a one-point outline inside the `padding` when `outline` is given
// (`padding` is the space around the text, horizontally and vertically): the badges of the panes. The label
// paints its plate itself, since a style sheet per badge would cost every row a style of its own to parse
// and apply.
QLabel* plateLabel(const QString& text, const QColor& fill, const std::optional<QColor>& outline, double radius,
                   QSize padding, QWidget* parent = nullptr);

} // namespace velto
