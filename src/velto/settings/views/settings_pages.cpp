/*
 * Keeps the settings tabs in a list with one entry per id, searched one by one in the order they
 * were added.
 */
#include "velto/settings/views/settings_pages.h"

#include "velto/settings/views/tab_catalogue.h"

namespace velto {

void SettingsPages::add(SettingsPage page) {
    for (SettingsPage& existing : pages_) {
        if (existing.tabId == page.tabId) {
            existing = std::move(page);
            return;
        }
    }
    // Growing the vector can move its pages, so a pointer from find() or registered() must not be
    // kept across an add().
    pages_.push_back(std::move(page));
}

const SettingsPage* SettingsPages::registered(const QString& tabId) const {
    for (const SettingsPage& page : pages_) {
        if (page.tabId == tabId)
            return &page;
    }
    return nullptr;
}

const SettingsPage* SettingsPages::find(const QString& tabId) const {
    if (const SettingsPage* page = registered(tabId))
        return page;
    return registered(fallbackTabId);
}

} // namespace velto
