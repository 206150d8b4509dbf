#include "velto/settings/views/settings_view.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/detail_container_view.h"
#include "velto/settings/views/keyboard_focus.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/settings_pages.h"
#include "velto/settings/views/sidebar_view.h"
#include "velto/settings/views/tab_catalogue.h"

#include <QHBoxLayout>

namespace velto {

std::optional<qint64> SettingsView::baselineMemory_;

SettingsView::SettingsView(SettingsModel& model, QSettings& defaults, const SettingsPages& pages,
                           QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(minimumSize);
    // Dark throughout: the controls' faces and bevels derive from a dark button on the page's colour, so that
    // the light texts stand on dark controls too.
    QPalette colours(Theme::bgItemActive, Theme::bgPage);
    colours.setColor(QPalette::Base, Theme::bgInput);
    colours.setColor(QPalette::AlternateBase, Theme::bgSidebar);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(role, Theme::textPrimary);
    colours.setColor(QPalette::Highlight, Theme::accentBlue);
    colours.setColor(QPalette::HighlightedText, Theme::textPrimary);
    colours.setColor(QPalette::PlaceholderText, Theme::textMuted);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, Theme::textMuted);
    setPalette(colours);
    setAutoFillBackground(true);
    dressPopUps(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new SidebarView(model, defaults, pages, this);
    row->addWidget(sidebar_);
    row->addWidget(hairline(this, 0.3, Qt::Vertical));
    detail_ = new DetailContainerView(model, pages, this);
    row->addWidget(detail_, 1);
    // The tabs the sidebar offers, and the one shown whether or not it does.
    QStringList offered{model.tab()};
    for (const TabGroup& group : tabGroups(sidebar_->developerTabs()))
        offered += group.tabIds;
    for (const SettingsPage& page : pages.all()) {
        if (page.readyWindow && offered.contains(page.tabId))
            page.readyWindow(this);
    }
}

bool SettingsView::focusNextPrevChild(bool next) {
    return focusNextInReadingOrder(this, next);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With nothing focused, a Tab would go to the window, which knows only the order in which the controls
    // were made: the view takes the focus, so that the first Tab reaches its first control.
    if (!window()->focusWidget())
        setFocus(Qt::OtherFocusReason);
}

} // namespace velto

#include "moc_settings_view.cpp"
