#pragma once

#include "platform/focused_application.h"

#include <memory>

namespace velto {

class X11Display;

// The focused application as the X display knows it: the active window that the window
// manager announces, else the window with the input focus. The display offers no reading of a window's
// text, so the selected text and the focused text are never known here. Without a display nothing is known.
class X11FocusedApplication final : public FocusedApplication {
public:
    explicit X11FocusedApplication(std::shared_ptr<X11Display> display)
        : display_(std::move(display)) {}
    X11FocusedApplication(const X11FocusedApplication&) = delete;
    X11FocusedApplication& operator=(const X11FocusedApplication&) = delete;

    std::optional<ApplicationTarget> application() const override;
    std::optional<QString> selectedText() const override { return std::nullopt; }
    std::optional<FocusedTextValue> textValue() const override { return std::nullopt; }

private:
    std::shared_ptr<X11Display> display_;
};

} // namespace velto
