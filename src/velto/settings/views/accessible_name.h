#pragma once

class QString;
class QWidget;

namespace velto {

// Names `control` for screen readers by `name`, the text a person reads beside it. A picker is also labelled
// by a hidden label beside it: on the desktop's accessibility bus a picker's name is the entry it shows, and
// the "labelled by" relation says what it chooses. The control must have its parent already.
void nameControl(QWidget* control, const QString& name);

// nameControl() with the name a control gives itself where nothing names it otherwise: a setting row, or a
// later nameControl(), names it in its place.
void nameByDefault(QWidget* control, const QString& name);

// nameControl() for `content` and every control inside it that shows no text of its own and has no name
// yet, or only its own by default: switches, pickers, sliders, spin boxes, fields and editors. The controls of a setting row take the
// row's title so.
void nameUnnamedControls(QWidget* content, const QString& name);

} // namespace velto
