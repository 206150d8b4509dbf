#pragma once

#include "velto/settings/localization/app_language.h"

#include <QString>

#include <optional>

class QWidget;

namespace velto {

// The chooser's texts, in the language of the page that opens it; English unless given.
struct AppChooserTexts {
    // The menu item that opens the chooser, and the chooser's title.
    QString menuItem = QStringLiteral("Choose Application…");
    QString title = QStringLiteral("Choose Application");
    QString choose = QStringLiteral("Choose");
    QString cancel = QStringLiteral("Cancel");
};

// An installed application the user picked: the identifier its windows report, its name and the path of its
// desktop entry.
struct ChosenApplication {
    QString id;
    QString name;
    QString path;
    friend bool operator==(const ChosenApplication&, const ChosenApplication&) = default;
};

// Asks the user for one of the installed applications in a modal list over `parent`'s window that a typed
// text filters by name; nothing when the user cancels. It lists the applications whose entries are read so far
// and fills in when a reading comes in.
std::optional<ChosenApplication> chooseApp(QWidget* parent, const AppChooserTexts& texts = {});

// The chooser's texts in `language`.
AppChooserTexts appChooserTexts(AppLanguage language);

} // namespace velto
