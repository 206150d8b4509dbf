#pragma once

#include "platform/browser_extension_messenger.h"

#include <optional>
#include <string>

namespace velto {

// Sends each message as one datagram to every browser host running for this user (their sockets in the
// runtime directory's "browser-hosts" folder); each host hands it to its extension's port.
class DatagramBrowserExtensionMessenger final : public BrowserExtensionMessenger {
public:
    // Without a runtime directory nothing is sent.
    explicit DatagramBrowserExtensionMessenger(std::optional<std::string> runtimeDirectory);

    void dispatchMessage(const QString& name, const Json& userInfo) override;

private:
    std::optional<std::string> runtimeDirectory_;
};

} // namespace velto
