#pragma once

#include "base/subscription.h"

namespace velto {

class Daemon;
class FocusedApplication;
class GestureRouter;
class InputManager;
class InputSources;
struct Controllers;

// Connects the controllers to the daemon and to each other through their hooks, and seeds the key engine
// with the current input source and slash switching with the frontmost application: focus and context
// changes restart slash tracking, input-source changes reach the key engine, the key engine's reports go to
// the gesture router and clipboard history, dictation's transcripts go through polish into the history,
// and leader mode's actions start the features. Every hook runs on the main thread; a controller that does
// not exist is skipped. The daemon's hooks are cleared again on destruction.
class ControllerLinks final {
public:
    ControllerLinks(Controllers& controllers, Daemon& daemon, GestureRouter& router, InputManager& inputs,
                    InputSources& system, const FocusedApplication& focus);
    ~ControllerLinks();
    ControllerLinks(const ControllerLinks&) = delete;
    ControllerLinks& operator=(const ControllerLinks&) = delete;

private:
    void linkDaemon(InputManager& inputs, InputSources& system, const FocusedApplication& focus);
    void linkVoiceAndPolish();
    void linkLeader();
    void linkKeys(GestureRouter& router);

    Controllers& controllers_;
    Daemon& daemon_;
    Subscription sourceChanges_;
};

} // namespace velto
