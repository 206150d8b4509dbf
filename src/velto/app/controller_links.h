#pragma once

#include "base/subscription.h"

#include <QString>

#include <optional>

namespace velto {

class FocusedApplication;
class GestureRouter;
class InputManager;
class InputSources;
struct Controllers;

// Connects the controllers to each other through their hooks, takes the daemon's and the focus watcher's
// notices to them, and seeds the key engine with the current input source and slash switching with the
// frontmost application: focus and context changes restart slash tracking, input-source changes reach the
// key engine, the key engine's reports go to the gesture router and clipboard history, dictation's
// transcripts go through polish into the history, leader mode's actions start the features, and every change
// of leader mode's state tells the key engine whether to capture keys. Every hook runs on the main thread; a
// controller that does not exist is skipped.
class ControllerLinks final {
public:
    ControllerLinks(Controllers& controllers, GestureRouter& router, InputManager& inputs,
                    InputSources& system, const FocusedApplication& focus);
    ControllerLinks(const ControllerLinks&) = delete;
    ControllerLinks& operator=(const ControllerLinks&) = delete;

    // The focus watcher saw the focus move within a terminal.
    void focusMoved();
    // The daemon's notices: the active application and the program in its focused pane; a source it selected.
    void activeContextChanged(const QString& bundleId, const std::optional<QString>& command);
    void sourceChanged(const QString& sourceId);

private:
    void linkInputSources(InputManager& inputs, InputSources& system, const FocusedApplication& focus);
    void linkVoiceAndPolish();
    void linkLeader();
    void linkKeys(GestureRouter& router);

    Controllers& controllers_;
    Subscription sourceChanges_;
};

} // namespace velto
