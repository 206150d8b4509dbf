#pragma once

#include "platform/window_service.h"

#include <map>
#include <set>

namespace velto::test {

// Windows whose places, sizes and screens the test sets, and whose moves, close requests and show-desktop
// toggles it reads. A window without a position is gone.
class FakeWindowService final : public WindowService {
public:
    std::optional<WindowId> focusedWindow() override { return focused; }
    std::optional<QPoint> framePosition(WindowId window) override {
        const auto found = positions.find(window);
        return found == positions.end() ? std::nullopt : std::optional<QPoint>(found->second);
    }
    std::optional<QRect> frame(WindowId window) override {
        const std::optional<QPoint> position = framePosition(window);
        if (!position)
            return std::nullopt;
        const auto size = sizes.find(window);
        return QRect(*position, size == sizes.end() ? QSize(1, 1) : size->second);
    }
    std::vector<ScreenArea> screens() override { return screenAreas; }
    void setFrame(WindowId window, const QRect& frame) override { frames.push_back({window, frame}); }
    bool takesCloseRequest(WindowId window) override { return closable.contains(window); }
    bool requestClose(WindowId window) override {
        closeRequests.push_back(window);
        return true;
    }
    void showOnEveryDesktop(WindowId window) override { onEveryDesktop.insert(window); }
    bool toggleShowingDesktop() override {
        if (!hasShowDesktop)
            return false;
        ++showDesktopToggles;
        return true;
    }

    std::optional<WindowId> focused;
    std::map<WindowId, QPoint> positions;
    // The sizes of the windows' frames; a window without one is a single pixel.
    std::map<WindowId, QSize> sizes;
    std::vector<ScreenArea> screenAreas;
    std::set<WindowId> closable;
    std::set<WindowId> onEveryDesktop;
    bool hasShowDesktop = true;

    struct Move {
        WindowId window;
        QRect frame;
        friend bool operator==(const Move&, const Move&) = default;
    };
    std::vector<Move> frames;
    std::vector<WindowId> closeRequests;
    int showDesktopToggles = 0;
};

} // namespace velto::test
