#pragma once

class QUrl;

namespace velto {

// The system's settings application, opened at a given page.
class SystemSettings {
public:
    virtual ~SystemSettings() = default;
    // Opens the page that `page` names; false when the system has no such page or no settings to open.
    virtual bool open(const QUrl& page) = 0;
};

} // namespace velto
