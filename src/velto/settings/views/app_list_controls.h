#pragma once

#include "base/subscription.h"
#include "velto/settings/views/app_chooser.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <set>

namespace velto {

class FocusedApplication;

// The icon of an application by the icon name of its desktop entry: an absolute path as it is, else the icon
// theme's, else Adwaita's; the generic application icon when neither has it.
QIcon applicationIcon(const QString& iconName);

// One application of a list: its icon, its name and, below, its identifier. Until the desktop entries are
// read it shows the identifier and the generic icon, and the entry's name and icon once they come in.
class AppLabel final : public QWidget {
    Q_OBJECT

public:
    explicit AppLabel(const QString& applicationId, QWidget* parent = nullptr);

    QString name() const;
    QString iconName() const;

private:
    void showIdentity();

    QString applicationId_;
    QString iconName_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    Subscription entriesRead_;
};

// The menu from which an application joins a list: the running applications that are not in it yet, by
// name, then "Choose Application…" for any installed one. The running ones are read each time it opens, and
// again when the desktop entries come in while it is open.
// The list shows each application's row with the application's id in its "applicationId" property; once one
// joins, the keyboard focus goes to the first control of its new row, else to the button that added it.
class AddAppMenu final : public QPushButton {
    Q_OBJECT

public:
    AddAppMenu(const FocusedApplication& running, const QString& title, AppChooserTexts chooser,
               std::set<QString> excluding, std::function<void(const QString& applicationId)> onPick,
               QWidget* parent = nullptr);

private:
    void fill();
    void chooseInstalled();
    void pick(const QString& applicationId);

    const FocusedApplication& running_;
    AppChooserTexts chooser_;
    std::set<QString> excluding_;
    std::function<void(const QString& applicationId)> onPick_;
    Subscription entriesRead_;
};

// The circled minus at the end of a list row; it acts at once.
class RemoveButton final : public QToolButton {
    Q_OBJECT

public:
    // `label` is its tooltip and what a screen reader calls it, in the window's language.
    RemoveButton(std::function<void()> action, const QString& label, QWidget* parent = nullptr);
};

} // namespace velto
