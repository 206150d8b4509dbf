#include "safari_host/safari_web_extension_handler.h"

#include "base/bounded_read.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace velto::SafariWebExtensionHandler {
namespace {

// Keeps the keys in the order the file has them: the section goes back exactly as stored.
using OrderedJson = nlohmann::ordered_json;

constexpr char defaults[] = R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                            R"("listMode":"blacklist","sites":[]})";

// The largest configuration file read, as the agent reads it.
constexpr std::int64_t configFileLimit = 4 * 1024 * 1024;

// The whole configuration file; nothing when it is missing, no regular file (a folder, a FIFO, a device),
// unreadable or larger than the limit.
std::optional<std::string> readConfigFile(const std::string& path) {
    auto read = readRegularFileStart(path.c_str(), configFileLimit + 1);
    auto* start = std::get_if<BoundedRead>(&read);
    if (!start || static_cast<std::int64_t>(start->bytes.size()) > configFileLimit)
        return std::nullopt;
    return std::move(start->bytes);
}

bool asksForConfig(std::string_view message) {
    const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object())
        return false;
    const auto command = parsed.find("command");
    return command != parsed.end() && command->is_string() && command->get_ref<const std::string&>() == "getConfig";
}

} // namespace

std::string beginRequest(std::string_view message, const std::string& configPath) noexcept {
    bool config = false;
    try {
        config = asksForConfig(message);
        return config ? loadSafariPiPConfig(configPath) : statusReply();
    } catch (...) {
        // Out of memory, at worst: the extension still gets an answer it understands.
        return config ? defaults : statusReply();
    }
}

std::string statusReply() {
    return R"({"status":"ok"})";
}

std::string loadSafariPiPConfig(const std::string& configPath) {
    const std::optional<std::string> bytes = readConfigFile(configPath);
    if (!bytes)
        return defaults;
    const OrderedJson file = OrderedJson::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!file.is_object())
        return defaults;
    const auto section = file.find("safariPiP");
    if (section == file.end() || !section->is_object())
        return defaults;
    return section->dump();
}

} // namespace velto::SafariWebExtensionHandler
