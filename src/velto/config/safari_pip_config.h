#pragma once

#include "base/json_record.h"

#include <QString>

#include <vector>

namespace velto {

// Safari automatic picture-in-picture; also what the browser extension's script receives.
struct SafariPiPConfig {
    bool enabled = false;
    bool tabSwitch = true;
    bool windowSwitch = true;
    bool scrollSwitch = true;
    // "blacklist": everywhere except on `sites`; "whitelist": only there. Free text in the record.
    QString listMode = QStringLiteral("blacklist");
    std::vector<QString> sites;

    friend bool operator==(const SafariPiPConfig& a, const SafariPiPConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const SafariPiPConfig*) {
    using C = SafariPiPConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},           JsonField{"tabSwitch", &C::tabSwitch},
        JsonField{"windowSwitch", &C::windowSwitch}, JsonField{"scrollSwitch", &C::scrollSwitch},
        JsonField{"listMode", &C::listMode},         JsonField{"sites", &C::sites}};
}

} // namespace velto
