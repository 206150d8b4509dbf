#include "platform/linux/x11/xkb_layout_ids.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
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

// No layout's file has an underscore; the name xkbcomp gives a keymap it wrote out whole joins its files
// with them ("pc_us_ru_2_inet(evdev)"), and says nothing reliable of its groups.
bool isJoinedKeymapName(std::string_view file) {
    return file.find('_') != std::string_view::npos;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

// The rules names of the root window, read as the server gives them; empty when it has none.
std::string rulesNamesOfRoot(_XDisplay* display) {
    const Atom property = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING, &type,
                           &format, &count, &remaining, &raw) != Success)
        return {};
    const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
    if (!data || type != XA_STRING || format != 8)
        return {};
    return std::string(reinterpret_cast<const char*>(data.get()), count);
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
        if (file.empty() || isModelFile(file) || isJoinedKeymapName(file) || group < 1 || group > groupCount)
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

std::vector<std::string> withLayoutIdsOfRules(std::vector<std::string> ids, std::string_view rulesNames) {
    if (std::none_of(ids.begin(), ids.end(), [](const std::string& id) { return id.empty(); }))
        return ids;
    // Rules, model, layouts, variants and options, each ended by NUL.
    const std::vector<std::string_view> fields = split(rulesNames, '\0');
    if (fields.size() < 4 || fields[2].empty())
        return ids;
    const std::vector<std::string_view> layouts = split(fields[2], ',');
    const std::vector<std::string_view> variants = split(fields[3], ',');
    if (layouts.size() != ids.size())
        return ids;
    for (std::size_t group = 0; group < ids.size(); ++group) {
        if (!ids[group].empty() || layouts[group].empty())
            continue;
        ids[group] = std::string(idPrefix) + std::string(layouts[group]);
        if (group < variants.size() && !variants[group].empty())
            ids[group] += ':' + std::string(variants[group]);
    }
    return ids;
}

std::vector<std::string> layoutIdsOfKeyboard(_XDisplay* display, const _XkbDesc& keyboard, int groupCount) {
    std::vector<std::string> ids(static_cast<std::size_t>(std::max(groupCount, 0)));
    if (keyboard.names && keyboard.names->symbols != None) {
        const std::unique_ptr<char, XFreeDeleter> symbols(XGetAtomName(display, keyboard.names->symbols));
        if (symbols)
            ids = layoutIdsOfSymbols(symbols.get(), groupCount);
    }
    return withLayoutIdsOfRules(std::move(ids), rulesNamesOfRoot(display));
}

} // namespace velto
