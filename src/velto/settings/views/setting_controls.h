#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace velto {

class SettingsModel;

// A plain divider, one pixel thick, at the opacity given (0.3 for the hairlines between the window's parts).
QFrame* hairline(QWidget* parent = nullptr, double opacity = 0.3, Qt::Orientation orientation = Qt::Horizontal);
// Fills the widget's background with a colour of the palette.
void fillBackground(QWidget* widget, const QColor& colour);
// A vertical layout of the widget with no margins and no spacing.
QVBoxLayout* tightColumn(QWidget* widget);
// Puts a new, empty content widget at the top of `owner`'s layout in place of `content`. The old one is hidden
// at once and deleted once control returns to the event loop, so a handler running inside it finishes first.
QWidget* replaceContent(QWidget* owner, QWidget*& content);
// replaceContent() for a pane: the new content is a column for the pane's sections, 20 apart. Returns it.
QVBoxLayout* replacePaneContent(QWidget* pane, QWidget*& content);
// A label in the system font at a pixel size, weight and colour; the settings' text style.
void styleText(QWidget* label, double pixelSize, QFont::Weight weight, const QColor& color, bool monospaced = false);

// Shows every window opened from `content` in its dark colours, for as long as `content` lives: its pop-up
// menus and their submenus, and the dialogs and alerts over its window; the list of a picker in the picker's
// own colours.
void dressPopUps(QWidget* content);

// A short monospaced label in bold on a tinted rounded plate with an outline, both in the accent colour: the
// key and shortcut badges of the panes. `padding` is the space around the text, horizontally and vertically.
QLabel* accentBadge(const QString& text, const QColor& accent, QSize padding);

// An on/off switch in the switch style, at the small control size, with no label. Clicking it, or Space while
// it has the keyboard focus, emits `toggled` with the new value; what it shows afterwards is what its owner
// sets.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A push button drawn without a bevel (an action beside a list) that still shows the keyboard focus, which the
// style draws only around a bevelled button.
class FlatButton final : public QPushButton {
    Q_OBJECT

public:
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A filled circle of one colour: a status dot.
class StatusDot final : public QWidget {
public:
    StatusDot(const QColor& colour, int diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

// A titled group of a pane: the title upper-cased for display, then its content, usually rows. It draws no
// background or outline.
class SettingSection final : public QWidget {
    Q_OBJECT

public:
    explicit SettingSection(const QString& title, QWidget* parent = nullptr);

    void add(QWidget* content);
    // Relabels the section and keeps its content.
    void setTitle(const QString& title);

private:
    QLabel* heading_;
    QVBoxLayout* content_;
};

// One labelled line of a section: the title with the help icon of its description, the control at the right
// end and a hairline under it; in a pane too narrow for both, the control under the title. The description
// is shown only through the icon.
class SettingRow final : public QWidget {
    Q_OBJECT

public:
    SettingRow(SettingsModel& model, const QString& title, const std::optional<QString>& description,
               QWidget* content, QWidget* parent = nullptr);
};

// A line of `leading` at the left and `trailing` (if any) at its right end, at least `gap` apart; where the
// two do not fit side by side, `trailing` goes under `leading`. The line of a setting row, and of a heading
// with its button.
QWidget* besideOrUnder(QWidget* leading, QWidget* trailing, int gap);
// Gives a pop-up picker its designed width, or more where its longest item needs it (the longer languages),
// so that no item is cut; the row around it wraps instead.
void setPickerWidth(QComboBox* picker, int width);

} // namespace velto
