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

// The deepest nesting kept inside the section; a deeper section answers the defaults. Copying and writing a
// value recurse once per level, and a file of 4 MiB can nest two million deep.
constexpr int maxSectionDepth = 512;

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
    // Only the section is built: the rest of the file is parsed and dropped, however deep it nests, as the
    // agent, which reads it into a tree of its own, never copies it.
    bool inSection = false;
    bool tooDeep = false;
    const auto keepSection = [&](int depth, OrderedJson::parse_event_t event, OrderedJson& parsed) {
        if (depth == 1 && event == OrderedJson::parse_event_t::key) {
            inSection = parsed == "safariPiP";
            return inSection;
        }
        if (inSection && depth > maxSectionDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    const OrderedJson file = OrderedJson::parse(*bytes, keepSection, /*allow_exceptions=*/false);
    if (tooDeep || !file.is_object())
        return defaults;
    const auto section = file.find("safariPiP");
    if (section == file.end() || !section->is_object())
        return defaults;
    return section->dump();
}

} // namespace velto::SafariWebExtensionHandler
