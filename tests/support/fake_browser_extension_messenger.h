#pragma once

#include "platform/browser_extension_messenger.h"

#include <QString>

#include <utility>
#include <vector>

namespace velto::test {

// A messenger that records the messages it was asked to send, in order.
class FakeBrowserExtensionMessenger final : public BrowserExtensionMessenger {
public:
    void dispatchMessage(const QString& name, const Json& userInfo) override { sent.emplace_back(name, userInfo); }

    std::vector<std::pair<QString, Json>> sent;
};

} // namespace velto::test
