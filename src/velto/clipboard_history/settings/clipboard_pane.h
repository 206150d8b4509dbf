#pragma once

#include "velto/settings/views/settings_page.h"

#include <QWidget>

namespace velto {

class FocusedApplication;
class SettingsModel;

// The clipboard tab: how the history panel opens and where, the history's limit with its size, its privacy,
// its folder with the clearing buttons, and the applications whose copies are never recorded. Rebuilt
// whenever the configuration, the language or the statistics change; it writes only on the user's choices.
class ClipboardPane final : public QWidget {
    Q_OBJECT

public:
    // `applications` are those running, which the ignore list's add menu offers.
    ClipboardPane(SettingsModel& model, const FocusedApplication& applications, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* panelSection();
    QWidget* dataSection();
    QWidget* ignoredApps();

    SettingsModel& model_;
    const FocusedApplication& applications_;
    QWidget* content_ = nullptr;
};

// The history's folder as the storage row shows it: with the home written as "~" and a closing slash.
QString shownHistoryFolder();

// The clipboard tab's page: its header with the history's master switch, and its pane.
SettingsPage clipboardSettingsPage(const FocusedApplication& applications);

} // namespace velto
