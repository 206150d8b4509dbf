#pragma once

#include "velto/multiplexers/multiplexer.h"
#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <QList>

#include <QWidget>

namespace velto {

class FocusedApplication;
class SettingsModel;

// The input sources and terminals tab: the default source, one card per application with a rule, the
// terminal pane integrations with their hooks and binaries, and the panes they see now. Built again when the
// language changes; its controls and readings follow the model in place, the cards are built again after
// each edit. It writes only on the user's actions.
class InputAndTerminalsPane final : public RebuiltPane {
    Q_OBJECT

public:
    InputAndTerminalsPane(SettingsModel& model, const FocusedApplication& applications, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;
    QWidget* globalDefault();
    QWidget* applicationRules();
    void applicationCards(QVBoxLayout* section);
    QWidget* integrations();
    // Ghostty's own splits: a switch with the automation status, or where the system cannot tell which split
    // has the focus, why they cannot be followed.
    QWidget* ghosttyRow();
    QWidget* diagnostics();

    const FocusedApplication& applications_;
};

// The tab's page; `applications` tells which applications run, for the menu that adds a rule.
SettingsPage inputSourcesSettingsPage(const FocusedApplication& applications);

// The line of the panes the integrations see: "<program> (<kind> · <session> · <pane>)", comma-separated.
QString focusedPanesLine(const QList<PaneFocus>& panes);

} // namespace velto
