#pragma once

#include "velto/leader/app_opener.h"
#include "velto/leader/leader_actions.h"
#include "velto/leader/leader_engine.h"
#include "velto/leader/restart_confirmation_panel.h"
#include "velto/leader/screen_color_sampler.h"
#include "velto/leader/system_actions.h"
#include "velto/leader/text_actions.h"
#include "velto/leader/window_manager.h"
#include "velto/theme/recording_indicator.h"
#include "velto/theme/work_screen.h"

#include <QString>

#include <functional>

namespace velto {

class Beeper;
class ChildRunner;
class Clipboard;
class Clock;
class Executor;
class FocusedApplication;
class Pasteboard;
class Scheduler;
class Selection;
class TextInserter;
class ThemeManager;
class WindowService;

// What leader mode is made over.
struct LeaderServices {
    Scheduler& scheduler;
    Beeper& beeper;
    ThemeManager& theme;
    // The applications: the running ones raised, the others started.
    FocusedApplication& applications;
    WindowService& windows;
    Clipboard& clipboard;
    Pasteboard& pasteboard;
    Selection& selection;
    TextInserter& inserter;
    const Clock& clock;
    const ChildRunner& runner;
    // The system actions' tools run here, away from the main thread.
    Executor& executor;
    // Receives leader mode's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
    // The text of a key of the program's texts in the user's language, for what the pill tells.
    std::function<QString(const QString& key)> texts;
    // Where programs and tools are looked for: the absolute directories of this PATH value.
    QString pathVariable;
    // Where the which-key panel shows.
    const WorkScreen& screens = WorkScreen::underThePointer();
    // The desktops whose own applications the commands open ($XDG_CURRENT_DESKTOP).
    QStringList desktops = {};
};

// Leader mode in the running agent: the engine with its which-key panel, the bell, and the actions of its
// commands over the desktop's applications, windows, tools and the selected text. Main thread only.
class LeaderController final : public LeaderMode {
public:
    LeaderController(const LeaderConfig& config, LeaderServices services);
    LeaderController(const LeaderController&) = delete;
    LeaderController& operator=(const LeaderController&) = delete;

    void setConfig(const LeaderConfig& config) override { engine_.setConfig(config); }
    void setHooks(Hooks hooks) override {
        text_.setTypingChanged(hooks.onActionTyping);
        engine_.setHooks(std::move(hooks));
    }
    bool isActive() const override { return engine_.isActive(); }
    void setActiveChanged(std::function<void(bool active)> activeChanged) override {
        engine_.setActiveChanged(std::move(activeChanged));
    }
    void enter() override { engine_.enter(); }
    void enterSticky() override { engine_.enterSticky(); }
    void exit() override { engine_.exit(); }
    void handleKey(const std::optional<QString>& characters, quint16 keyCode,
                   const std::optional<QString>& latinCharacters) override {
        engine_.handleKey(characters, keyCode, latinCharacters);
    }

    // Where a text action tells that it could not read the selection.
    RecordingIndicator& indicator() { return indicator_; }

private:
    RecordingIndicator indicator_;
    AppOpener apps_;
    WindowManager windows_;
    ScreenColorSampler colors_;
    RestartConfirmationPanel restartConfirmation_;
    SystemActions system_;
    TextActions text_;
    LeaderActions actions_;
    LeaderEngine engine_;
};

} // namespace velto
