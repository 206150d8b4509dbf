#pragma once

#include "velto/settings/views/settings_page.h"

#include <QString>

#include <vector>

namespace velto {

// The registered tabs of the settings window. Each feature registers its page; the general page is the one
// shown for every id no page claims.
class SettingsPages final {
public:
    void add(SettingsPage page);
    // The page registered under `tabId`, compared whole and case-sensitive; else the general page; else
    // nothing when even that is missing.
    const SettingsPage* find(const QString& tabId) const;
    // The page registered under exactly `tabId`, or nothing.
    const SettingsPage* registered(const QString& tabId) const;
    const std::vector<SettingsPage>& all() const { return pages_; }

private:
    std::vector<SettingsPage> pages_;
};

} // namespace velto
