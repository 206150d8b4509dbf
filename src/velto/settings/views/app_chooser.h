#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace velto {

// An installed application the user picked: the identifier its windows report, its name and the path of its
// desktop entry.
struct ChosenApplication {
    QString id;
    QString name;
    QString path;
    friend bool operator==(const ChosenApplication&, const ChosenApplication&) = default;
};

// Asks the user for one of the installed applications in a modal list over `parent`'s window that a typed
// text filters by name; nothing when the user cancels.
std::optional<ChosenApplication> chooseApp(QWidget* parent);

} // namespace velto
