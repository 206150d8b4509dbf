#pragma once

#include <QLocale>
#include <QPointer>
#include <QWidget>

class QLabel;

class QSettings;

namespace velto {

class SettingsModel;
class SettingsPages;

// The left column of the settings window: the product name and status, the tab list in the layout the user
// default "enableDeveloperTabs" chooses, the developer-tabs switch, and the version with the program's
// memory use. Choosing a tab stores its id in the model. Rebuilt whenever the language changes, or the tab
// while the stored layout differs from the one shown; the memory readout is taken anew on every tab change.
class SidebarView final : public QWidget {
    Q_OBJECT

public:
    SidebarView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages, QWidget* parent = nullptr);

    static constexpr int columnWidth = 235;

    // Whether the user default asks for every tab; absent is off.
    bool developerTabs() const;

private:
    void rebuild();
    // Shows the model's tab as the selected one.
    void select();
    QWidget* makeHeader();
    QWidget* makeTabList();
    QWidget* makeDeveloperSwitch();
    QWidget* makeFooter();

    SettingsModel& model_;
    QSettings& defaults_;
    const SettingsPages& pages_;
    QPointer<QWidget> content_;
    QPointer<QLabel> memory_;
    bool shownDeveloperTabs_ = false;
};

// The footer's readout: "0.0% CPU · " and the resident memory in the memory style, in the window's language.
QString memoryReadout(qint64 residentBytes, const QLocale& language);

} // namespace velto
