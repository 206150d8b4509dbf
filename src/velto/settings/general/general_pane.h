#pragma once

#include "velto/settings/views/settings_page.h"

#include <QWidget>

#include <functional>

namespace velto {

class SettingsModel;

// The general tab: the permissions the program relies on, the interface language, start at login, the
// configuration folder, the overlays' look and a small memory monitor. Rebuilt whenever a reading it shows
// changes; it writes only on the user's actions.
class GeneralPane final : public QWidget {
    Q_OBJECT

public:
    GeneralPane(SettingsModel& model, std::function<void()> quit, QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* permissions();
    QWidget* startup();
    QWidget* overlayLook();
    QWidget* monitor();

    SettingsModel& model_;
    std::function<void()> quit_;
    QWidget* content_ = nullptr;
};

// The general tab's page: its header without a master switch, and its pane; `quit` ends the program.
SettingsPage generalSettingsPage(std::function<void()> quit);

} // namespace velto
