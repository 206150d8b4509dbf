#pragma once

#include "velto/clipboard_history/clipboard_history.h"
#include "velto/daemon/focus_watcher.h"
#include "velto/keys/key_engine_control.h"
#include "velto/keys/slash_switching.h"
#include "velto/leader/leader_mode.h"
#include "velto/polish/text_polish.h"
#include "velto/safari_pip/safari_pip.h"
#include "velto/tmux_pip/tmux_pip.h"
#include "velto/voice/dictation.h"

#include <memory>

namespace velto {

// The agent's long-lived feature controllers, in the order of the features (app/wiring/feature_list.cpp):
// each feature's wiring makes its own at launch and releases it when the agent ends. Each is empty until
// launching creates it, and stays empty when this build lacks its feature; whoever uses one checks for it.
struct Controllers {
    std::unique_ptr<LeaderMode> leader;
    std::unique_ptr<KeyEngineControl> keys;
    std::unique_ptr<FocusWatcher> focusWatcher;
    std::unique_ptr<Dictation> voice;
    std::unique_ptr<TextPolish> polish;
    std::unique_ptr<ClipboardHistory> clipboard;
    std::unique_ptr<TmuxPiP> tmuxPiP;
    std::unique_ptr<SafariPiP> safariPiP;
    std::unique_ptr<SlashSwitching> slashSwitch;
};

} // namespace velto
