#pragma once

#include "velto/settings/views/app_chooser.h"

#include <QDialog>

#include <functional>
#include <optional>

class QWidget;

namespace velto {

class SettingsModel;

// The sheet in which one leader command is added or edited. Its form is the model's: every field shows a
// model property and writes it back on each edit. Save builds and stores the command through the model;
// Cancel, Escape and the window's close button end the edit. Window-modal over the settings window.
class EditLeaderCommandSheet final : public QDialog {
    Q_OBJECT

public:
    // Asks the user for an application (the shared chooser in the program); nothing when the choice was
    // cancelled.
    using ChooseApplication =
        std::function<std::optional<ChosenApplication>(QWidget* parent, const AppChooserTexts& texts)>;

    EditLeaderCommandSheet(SettingsModel& model, ChooseApplication chooseApplication, QWidget* parent);

    // Ends the edit the way Cancel does; the pane then closes the sheet.
    void reject() override;

private:
    void build();
    QWidget* formRow(const QString& label, QWidget* control, bool flexible = false);

    SettingsModel& model_;
    ChooseApplication chooseApplication_;
};

} // namespace velto
