#pragma once

#include <QString>

#include <memory>

namespace velto {

class X11Display;

// Loads a keyboard layout as the keyboard's whole keymap, as setxkbmap does, for an input-method framework
// whose input method types with that layout: the keys then type in it in every client, whatever input
// context they have. The rules, the model and the options the root window's rules names give stay; a
// layout's options are added to them. Main thread only.
class XkbLayoutLoader final {
public:
    // The session's own layouts are those the rules names give now.
    explicit XkbLayoutLoader(std::shared_ptr<X11Display> display);
    ~XkbLayoutLoader();
    XkbLayoutLoader(const XkbLayoutLoader&) = delete;
    XkbLayoutLoader& operator=(const XkbLayoutLoader&) = delete;

    // Makes `layout` with `variant` (and `options`, comma-separated, added) the keymap; an empty layout is
    // the session's own layouts and variants. Nothing is loaded where the rules names already give it.
    // Whether the keyboard types in it now: false without a display, or where the server refused the keymap.
    bool load(const QString& layout, const QString& variant, const QString& options);

private:
    struct Names;
    std::shared_ptr<X11Display> display_;
    std::unique_ptr<Names> session_;
};

} // namespace velto
