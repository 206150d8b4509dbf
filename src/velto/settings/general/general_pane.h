#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <functional>

namespace velto {

// The general tab: the permissions the program relies on, the interface language, start at login, the
// configuration folder, the overlays' look and a small memory monitor. Built again when the language changes;
// its controls and readings follow the model in place. It writes only on the user's actions.
class GeneralPane final : public RebuiltPane {
    Q_OBJECT

public:
    GeneralPane(SettingsModel& model, std::function<void()> quit, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* permissions();
    void permissionRows(QVBoxLayout* column);
    QWidget* startup();
    QWidget* overlayLook();
    QWidget* monitor();

    std::function<void()> quit_;
};

// The general tab's page: its header without a master switch, and its pane; `quit` ends the program.
SettingsPage generalSettingsPage(std::function<void()> quit);

} // namespace velto
