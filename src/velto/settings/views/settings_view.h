#pragma once

#include <QWidget>

#include <optional>

class QSettings;

namespace velto {

class DetailContainerView;
class SettingsModel;
class SettingsPages;
class SidebarView;

// The whole content of the settings window: the sidebar and, beside it behind a hairline, the detail
// container, on the settings palette. Tab and Backtab go through its controls in reading order. It neither
// owns the model nor the pages; both outlive it.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages, QWidget* parent = nullptr);

    static constexpr QSize minimumSize{780, 560};
    static constexpr QSize idealSize{840, 620};

    QSize sizeHint() const override { return idealSize; }
    // The program's quiet baseline: the resident memory of the lean background agent, which it returns to
    // when the window closes, as the agent measured it before the window first opened; nothing in a process
    // started to show the settings.
    static const std::optional<qint64>& baselineMemory() { return baselineMemory_; }
    static void setBaselineMemory(std::optional<qint64> bytes) { baselineMemory_ = bytes; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailContainerView* detail() const { return detail_; }

protected:
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;

private:
    static std::optional<qint64> baselineMemory_;
    SidebarView* sidebar_;
    DetailContainerView* detail_;
};

} // namespace velto
