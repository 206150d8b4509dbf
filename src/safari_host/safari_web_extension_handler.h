#pragma once

#include <string>
#include <string_view>

namespace velto {

// Answers the browser extension's native messages: {"command": "getConfig"} gets the "safariPiP" section
// of the user's configuration file exactly as stored (or the built-in defaults when there is no such
// object, the object nests deeper than 512 levels, or the file is refused: no regular file, or larger than
// the agent reads); every other message gets
// {"status": "ok"}. Keeps no state and never fails.
namespace SafariWebExtensionHandler {

// The reply to one message (UTF-8 JSON) with the configuration file at `configPath`, as compact JSON.
std::string beginRequest(std::string_view message, const std::string& configPath) noexcept;
// The reply to a message that was too long to read.
std::string statusReply();
// The "safariPiP" object of the configuration file, else the defaults, as compact JSON.
std::string loadSafariPiPConfig(const std::string& configPath);

} // namespace SafariWebExtensionHandler

} // namespace velto
