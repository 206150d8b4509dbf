#include "safari_host/safari_web_extension_handler.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <optional>

namespace velto::SafariWebExtensionHandler {
namespace {

// Keeps the keys in the order the file has them: the section goes back exactly as stored.
using OrderedJson = nlohmann::ordered_json;

constexpr char defaults[] = R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                            R"("listMode":"blacklist","sites":[]})";

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool asksForConfig(std::string_view message) {
    const nlohmann::json parsed = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object())
        return false;
    const auto command = parsed.find("command");
    return command != parsed.end() && command->is_string() && command->get_ref<const std::string&>() == "getConfig";
}

} // namespace

std::string beginRequest(std::string_view message, const std::string& configPath) {
    return asksForConfig(message) ? loadSafariPiPConfig(configPath) : statusReply();
}

std::string statusReply() {
    return R"({"status":"ok"})";
}

std::string loadSafariPiPConfig(const std::string& configPath) {
    const std::optional<std::string> bytes = readFile(configPath);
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
