#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// Keymaps compiled for layouts that the server's keymap need not hold: a framework that turns keycodes into
// characters itself (fcitx5's keyboard input methods) types in its input method's layout whatever the
// server's keymap is. Each layout, by its input-source id ("xkb:ru", "xkb:de:nodeadkeys"), is compiled once,
// with the rules the server's own keymap compiler uses; its keycodes are the server's. One thread only.
class XkbCompiledLayouts final {
public:
    XkbCompiledLayouts();
    ~XkbCompiledLayouts();
    XkbCompiledLayouts(const XkbCompiledLayouts&) = delete;
    XkbCompiledLayouts& operator=(const XkbCompiledLayouts&) = delete;

    // The index of the layout with this id, compiled at the first ask; nothing where the id names no layout
    // the rules know.
    std::optional<int> indexOf(const std::string& id);
    // The keysym the key gives in the layout at `index` with these X modifier bits; 0 for none.
    unsigned long keysym(int index, unsigned keycode, unsigned modifiers) const;
    // Whether a key types the letter a in the layout at `index`.
    bool isLatin(int index) const;

private:
    struct Layout;
    struct Context;
    std::unique_ptr<Context> context_;
    std::vector<Layout> layouts_;
    // The ids the rules know no layout for, so that they are not compiled again at every ask.
    std::vector<std::string> unknown_;
};

} // namespace velto
