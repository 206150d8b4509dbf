#pragma once

#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

namespace velto {

// The browser picture-in-picture tab: whether the browsers know the extension's native host (with the button
// that registers it), the events that start picture-in-picture, and the sites it is kept to or kept from.
// Every edit re-reads the host's state.
class SafariPiPPane final : public RebuiltPane {
    Q_OBJECT

public:
    explicit SafariPiPPane(SettingsModel& model, QWidget* parent = nullptr);

    // The site list a text stands for: one site a line, at any of the newline characters, trimmed of spaces
    // and tabs, blank lines dropped; case, order and duplicates stay.
    static std::vector<QString> parseSites(const QString& text);

private:
    void build(QVBoxLayout* column) override;
    QWidget* status();
    QWidget* triggers();
    QWidget* filtering();
};

// The browser picture-in-picture tab's page: the built-in header with its master switch, and the pane.
SettingsPage safariPiPSettingsPage();

} // namespace velto
