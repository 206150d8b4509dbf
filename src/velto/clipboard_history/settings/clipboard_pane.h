#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

namespace velto {

class FocusedApplication;

// The clipboard tab: how the history panel opens and where, the history's limit with its size, its privacy,
// its folder with the clearing buttons, and the applications whose copies are never recorded. Built again
// when the language changes; its controls follow the model in place. It writes only on the user's choices.
class ClipboardPane final : public RebuiltPane {
    Q_OBJECT

public:
    // `applications` are those running, which the ignore list's add menu offers.
    ClipboardPane(SettingsModel& model, const FocusedApplication& applications, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* panelSection();
    QWidget* dataSection();
    QWidget* ignoredApps();
    QWidget* ignoredList();

    const FocusedApplication& applications_;
};

// The history's folder as the storage row shows it: with the home written as "~" and a closing slash.
QString shownHistoryFolder();

// The clipboard tab's page: its header with the history's master switch, and its pane.
SettingsPage clipboardSettingsPage(const FocusedApplication& applications);

} // namespace velto
