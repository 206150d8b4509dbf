#include "platform/linux/x11/xkb_compiled_layouts.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <string_view>

namespace velto {
namespace {

constexpr std::string_view idPrefix = "xkb:";

template <typename T, void (*Free)(T*)> struct Freed {
    void operator()(T* object) const { Free(object); }
};
using OwnedKeymap = std::unique_ptr<xkb_keymap, Freed<xkb_keymap, xkb_keymap_unref>>;
using OwnedState = std::unique_ptr<xkb_state, Freed<xkb_state, xkb_state_unref>>;

bool typesLetterA(xkb_keymap* keymap) {
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= xkb_keymap_max_keycode(keymap);
         ++keycode) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms) == 1 && syms[0] == XKB_KEY_a)
            return true;
    }
    return false;
}

// Where the server's keymap compiler finds its rules and layouts.
constexpr const char* xkbFolder = "/usr/share/X11/xkb";

} // namespace

struct XkbCompiledLayouts::Context {
    // The server's files alone, as its compiler reads them: no layouts of the user's folders, no defaults
    // from the environment.
    std::unique_ptr<xkb_context, Freed<xkb_context, xkb_context_unref>> context{xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES))};

    Context() {
        if (!context)
            return;
        xkb_context_include_path_append(context.get(), xkbFolder);
        // A layout the rules do not know is answered as such; the library need not say so on the console.
        xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    }
};

struct XkbCompiledLayouts::Layout {
    std::string id;
    OwnedKeymap keymap;
    // The state the modifiers of each question are set in; the keymap's first group is the layout.
    OwnedState state;
    bool latin = false;
};

XkbCompiledLayouts::XkbCompiledLayouts()
    : context_(std::make_unique<Context>()) {
}

XkbCompiledLayouts::~XkbCompiledLayouts() = default;

std::optional<int> XkbCompiledLayouts::indexOf(const std::string& id) {
    const auto known =
        std::find_if(layouts_.begin(), layouts_.end(), [&](const Layout& layout) { return layout.id == id; });
    if (known != layouts_.end())
        return static_cast<int>(known - layouts_.begin());
    if (!context_->context || !id.starts_with(idPrefix) ||
        std::find(unknown_.begin(), unknown_.end(), id) != unknown_.end())
        return std::nullopt;
    // "xkb:<layout>[:<variant>]"; the rules' defaults (evdev, as the server's) give the keycodes and the
    // model.
    const std::string rest = id.substr(idPrefix.size());
    const std::size_t colon = rest.find(':');
    const std::string layoutName = rest.substr(0, colon);
    const std::string variant = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    const xkb_rule_names names{nullptr, nullptr, layoutName.c_str(),
                               variant.empty() ? nullptr : variant.c_str(), nullptr};
    OwnedKeymap keymap(
        xkb_keymap_new_from_names(context_->context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    OwnedState state(keymap ? xkb_state_new(keymap.get()) : nullptr);
    if (!state) {
        unknown_.push_back(id);
        return std::nullopt;
    }
    const bool latin = typesLetterA(keymap.get());
    layouts_.push_back({id, std::move(keymap), std::move(state), latin});
    return static_cast<int>(layouts_.size() - 1);
}

unsigned long XkbCompiledLayouts::keysym(int index, unsigned keycode, unsigned modifiers) const {
    if (index < 0 || static_cast<std::size_t>(index) >= layouts_.size())
        return XKB_KEY_NoSymbol;
    xkb_state* state = layouts_[static_cast<std::size_t>(index)].state.get();
    // The eight X modifier bits are the first eight modifiers of a keymap compiled from the rules, in the
    // same order (Shift, Lock, Control, Mod1 to Mod5).
    xkb_state_update_mask(state, modifiers & 0xffu, 0, 0, 0, 0, 0);
    return xkb_state_key_get_one_sym(state, keycode);
}

bool XkbCompiledLayouts::isLatin(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < layouts_.size() &&
           layouts_[static_cast<std::size_t>(index)].latin;
}

} // namespace velto
