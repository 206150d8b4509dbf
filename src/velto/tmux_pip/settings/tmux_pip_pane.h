#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

namespace velto {

// The tmux tab: the floating panel's three global shortcuts, its corner, the session it follows, its
// gestures, and whether tmux is there and which session is active. Each edit and each showing re-reads the
// active session.
class TmuxPiPPane final : public RebuiltPane {
    Q_OBJECT

public:
    explicit TmuxPiPPane(SettingsModel& model, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(QVBoxLayout* column) override;
    QWidget* shortcuts();
    QWidget* behaviour();
    QWidget* session();
};

// The tmux tab's page: the built-in header with its master switch, and the pane.
SettingsPage tmuxPiPSettingsPage();

} // namespace velto
