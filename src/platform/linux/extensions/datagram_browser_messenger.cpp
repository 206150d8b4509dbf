/*
 * Wraps the name and its payload in one JSON object and passes the text on for every browser host
 * socket in the runtime directory's folder; the caller learns nothing of the outcome.
 */
#include "platform/linux/extensions/datagram_browser_messenger.h"

#include "platform/linux/ipc/browser_host_socket.h"

namespace velto {

DatagramBrowserExtensionMessenger::DatagramBrowserExtensionMessenger(std::optional<std::string> runtimeDirectory)
    : runtimeDirectory_(std::move(runtimeDirectory)) {
}

void DatagramBrowserExtensionMessenger::dispatchMessage(const QString& name, const Json& userInfo) {
    if (!runtimeDirectory_)
        return;
    const Json message = {{"name", name.toStdString()}, {"userInfo", userInfo}};
    BrowserHostSocket::sendToAll(BrowserHostSocket::folderIn(*runtimeDirectory_), message.dump());
}

} // namespace velto
