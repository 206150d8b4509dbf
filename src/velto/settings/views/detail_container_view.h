#pragma once

#include <QPointer>
#include <QWidget>

namespace velto {

class SettingsModel;
class SettingsPages;
struct SettingsPage;

// The right part of the settings window: for the tab the model holds, a header with the tab's title, its
// description behind a help icon and its master switch, and below it the tab's pane in a vertical scroll
// area. The only place where a tab id becomes a pane; an id no page claims shows the general page.
class DetailContainerView final : public QWidget {
    Q_OBJECT

public:
    DetailContainerView(SettingsModel& model, const SettingsPages& pages, QWidget* parent = nullptr);

    static constexpr int minimumColumnWidth = 540;

    // The page shown: the one registered for the model's tab, else the general page.
    const SettingsPage* page() const;
    // The pane shown, or nothing.
    QWidget* pane() const { return pane_; }

private:
    void rebuild();

    SettingsModel& model_;
    const SettingsPages& pages_;
    QPointer<QWidget> content_;
    QPointer<QWidget> pane_;
};

} // namespace velto
