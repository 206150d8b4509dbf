#pragma once

#include "velto/config/config.h"

#include <QString>

#include <functional>
#include <optional>

namespace velto {

struct Controllers;

// Where the key engine's reports go. A gesture of the leader key works leader mode and goes no further;
// any other gesture starts the first of dictation, polish and clipboard history whose trigger it is. Escape
// leaves leader mode, else cancels a dictation, else a polish. Holding right Option talks while hold-to-talk
// is on.
// Main thread only; a controller that does not exist is skipped.
class GestureRouter final {
public:
    // `config` gives the running configuration, read on each gesture.
    GestureRouter(const Controllers& controllers, std::function<const Config&()> config);

    void gesture(const KeyGesture& gesture);
    void escape();
    // A key captured in leader mode.
    void leaderKey(const std::optional<QString>& characters, quint16 keyCode);
    void pushToTalkStarted();
    void pushToTalkEnded();

private:
    const Controllers& controllers_;
    std::function<const Config&()> config_;
};

} // namespace velto
