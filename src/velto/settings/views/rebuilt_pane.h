#pragma once

#include <QByteArrayList>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace velto {

class SettingsModel;

// A pane whose sections are built again from the model whenever a property they show changes. The old
// sections go at the next turn of the event loop (the control that caused the change may still be in its
// signal); a text field the user is typing in keeps the focus and the cursor in its new copy, found by its
// object name.
class RebuiltPane : public QWidget {
    Q_OBJECT

protected:
    // `shown` names the model's properties the sections show besides the configuration and the language.
    RebuiltPane(SettingsModel& model, QByteArrayList shown, QWidget* parent);

    // The pane's sections over the model as it is now, top to bottom.
    virtual std::vector<QWidget*> sections() = 0;
    // Replaces the sections; the subclass calls it once its construction is done.
    void rebuild();
    // The localised text of a key in the model's language.
    QString text(const char* key) const;
    // The pane's column, 20 points between its parts: the rebuilt sections first, then whatever the subclass
    // adds below them.
    QVBoxLayout* column() const;

    SettingsModel& model_;

private:
    QWidget* content_ = nullptr;
};

} // namespace velto
