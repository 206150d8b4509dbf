#pragma once

#include "velto/config/leader_config.h"
#include "velto/leader/settings/edit_leader_command_sheet.h"
#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/settings_page.h"

#include <QPointer>
#include <QWidget>

namespace velto {

// A slider's evenly spaced values; the slider itself counts positions 0 to positions().
struct SliderScale {
    double from;
    double to;
    double step;

    int positions() const;
    // The nearest position of `value`, clamped to the scale.
    int position(double value) const;
    double value(int position) const;
};

// The menu delay in milliseconds, and the idle timeout in seconds.
inline constexpr SliderScale delayScale{50, 1000, 50};
inline constexpr SliderScale timeoutScale{1, 10, 0.5};
// What a slider's value stores: the integer part of the milliseconds.
qint64 delayFromSlider(double milliseconds);
qint64 timeoutFromSlider(double seconds);
// The value labels beside the sliders: "200 ms", "2.5 s".
QString delayText(qint64 milliseconds);
QString timeoutText(qint64 milliseconds);

// The leader tab: how the leader key is triggered and timed, and the command tree with its editor. Built
// again when the language changes; the controls follow the model's configuration in place and write only on
// the user's moves; the command list is built again when the tree or its expanded submenus change. Presents
// the edit sheet while the model edits a command.
class LeaderPane final : public RebuiltPane {
    Q_OBJECT

public:
    LeaderPane(SettingsModel& model, EditLeaderCommandSheet::ChooseApplication chooseApplication,
               QWidget* parent = nullptr);
    ~LeaderPane() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(QVBoxLayout* column) override;
    QWidget* triggerSection();
    QWidget* commandSection();
    void showCommands(QVBoxLayout* list);
    QWidget* commandRow(const LeaderCommand& command, bool isChild, QWidget* parent);
    void presentSheet();

    EditLeaderCommandSheet::ChooseApplication chooseApplication_;
    QPointer<EditLeaderCommandSheet> sheet_;
};

// The leader tab's page: its header with the leader's master switch, and its pane, whose edit sheet asks for
// applications through `chooseApplication`.
SettingsPage leaderSettingsPage(EditLeaderCommandSheet::ChooseApplication chooseApplication);

} // namespace velto
