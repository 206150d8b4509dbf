#pragma once

#include <QComboBox>
#include <QFrame>
#include <QString>
#include <QWidget>

namespace velto {

class SettingsModel;

// A box of the pane: the input background with rounded corners and a thin outline in `outline`.
class InputBox : public QFrame {
    Q_OBJECT

public:
    explicit InputBox(const QColor& outline, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor outline_;
};

// How polished text reaches one application: "Auto (<what it comes to>)", or either mode chosen outright.
// Disabled while polishing is off.
QComboBox* textModePicker(SettingsModel& model, const QString& applicationId);

// The program rules of a terminal application: one line per program with its source, then the line that adds
// one. What is typed there lives in the model until it is added.
class CommandRules final : public QWidget {
    Q_OBJECT

public:
    CommandRules(SettingsModel& model, const QString& applicationId, QWidget* parent = nullptr);
};

// The settings of one application in the rules list: its source, its polish mode and, for a terminal while a
// pane integration is on, its program rules.
class AppCardView final : public InputBox {
    Q_OBJECT

public:
    AppCardView(SettingsModel& model, const QString& applicationId, QWidget* parent = nullptr);
};

} // namespace velto
