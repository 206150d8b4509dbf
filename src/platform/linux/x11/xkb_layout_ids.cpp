#include "platform/linux/x11/xkb_layout_ids.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace velto {
namespace {

constexpr std::string_view idPrefix = "xkb:";

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// The files of the keyboard model that the rules put in front of the layouts: the generic PC keys, and a
// vendor's keyboard, which the rules name by its folder ("macintosh_vndr/apple(alukbd)").
bool isModelFile(std::string_view file) {
    return file == "pc" || file.find('/') != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> layoutIdsOfSymbols(std::string_view symbols, int groupCount) {
    std::vector<std::string> ids(static_cast<std::size_t>(std::max(groupCount, 0)));
    while (!symbols.empty()) {
        // Files are added with "+" (override) or "|" (augment).
        const std::size_t end = symbols.find_first_of("+|");
        std::string_view part = trimmed(symbols.substr(0, end));
        symbols.remove_prefix(end == std::string_view::npos ? symbols.size() : end + 1);
        // "file(variant):group", the variant and the group optional; the group counts from 1.
        int group = 1;
        if (const std::size_t colon = part.rfind(':'); colon != std::string_view::npos) {
            const std::string_view number = part.substr(colon + 1);
            if (std::from_chars(number.data(), number.data() + number.size(), group).ec != std::errc())
                continue;
            part = part.substr(0, colon);
        }
        std::string_view file = part;
        std::string_view variant;
        if (const std::size_t open = part.find('('); open != std::string_view::npos) {
            file = part.substr(0, open);
            variant = part.substr(open + 1);
            if (!variant.empty() && variant.back() == ')')
                variant.remove_suffix(1);
        }
        if (file.empty() || isModelFile(file) || group < 1 || group > groupCount)
            continue;
        std::string& id = ids[static_cast<std::size_t>(group - 1)];
        if (!id.empty())
            continue;
        id = std::string(idPrefix) + std::string(file);
        if (!variant.empty())
            id += ':' + std::string(variant);
    }
    return ids;
}

std::vector<std::string> layoutIdsOfKeyboard(_XDisplay* display, const _XkbDesc& keyboard, int groupCount) {
    if (!keyboard.names || keyboard.names->symbols == None)
        return std::vector<std::string>(static_cast<std::size_t>(std::max(groupCount, 0)));
    const std::unique_ptr<char, XFreeDeleter> symbols(XGetAtomName(display, keyboard.names->symbols));
    return layoutIdsOfSymbols(symbols ? std::string_view(symbols.get()) : std::string_view(), groupCount);
}

} // namespace velto
