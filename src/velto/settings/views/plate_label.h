#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace velto {

// Rounded plates that the panes' widgets paint themselves. A style sheet would do the same, but it makes Qt
// style the widget and everything inside it through a style of its own, parsed and applied again for every
// page the window builds: on the panes that had them, most of a page switch.

// A label on a rounded plate of `fill`, with a one-point outline inside the `padding` when `outline` is given
// (`padding` is the space around the text, horizontally and vertically): the badges of the panes and the
// framed samples.
QLabel* plateLabel(const QString& text, const QColor& fill, const std::optional<QColor>& outline, double radius,
                   QSize padding, QWidget* parent = nullptr);

// A box on a rounded plate, for the controls a pane groups inside it (a layout set on it places them): the
// audition box, the banners, the frames of the text editors.
QWidget* plateBox(const QColor& fill, const std::optional<QColor>& outline, double radius, QWidget* parent = nullptr);

// Puts `editor` inside a plate box of `fill` with a one-point `outline`, `inset` points of padding around
// it: the box to lay out in the editor's place. The editor draws no frame or background of its own.
QWidget* framedEditor(QPlainTextEdit* editor, const QColor& fill, const QColor& outline, double radius, int inset);

// A push button drawn as a rounded plate of `fill` with its text in `textColour`, `padding` around the text.
QPushButton* plateButton(const QString& text, const QColor& fill, const QColor& textColour, double radius,
                         QSize padding, QWidget* parent = nullptr);

} // namespace velto
