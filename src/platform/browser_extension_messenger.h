#pragma once

#include "base/json_fields.h"

#include <QString>

namespace velto {

// Sends messages to the browser extension's script, through every host a browser is running for it.
class BrowserExtensionMessenger {
public:
    virtual ~BrowserExtensionMessenger() = default;
    // Sends {"name": name, "userInfo": userInfo} without waiting; nothing tells whether a script got it.
    virtual void dispatchMessage(const QString& name, const Json& userInfo) = 0;
};

} // namespace velto
