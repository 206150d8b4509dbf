#pragma once

#include <QWidget>

class QSettings;

namespace velto {

class DetailContainerView;
class SettingsModel;
class SettingsPages;
class SidebarView;

// The whole content of the settings window: the sidebar and, beside it behind a hairline, the detail
// container, on the settings palette. It neither owns the model nor the pages; both outlive it.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages, QWidget* parent = nullptr);

    static constexpr QSize minimumSize{780, 560};
    static constexpr QSize idealSize{840, 620};

    QSize sizeHint() const override { return idealSize; }
    // The resident memory when the latest settings view was created, before its widgets: the program's
    // quiet baseline.
    static qint64 baselineMemory() { return baselineMemory_; }
    SidebarView* sidebar() const { return sidebar_; }
    DetailContainerView* detail() const { return detail_; }

private:
    static qint64 baselineMemory_;
    SidebarView* sidebar_;
    DetailContainerView* detail_;
};

} // namespace velto
