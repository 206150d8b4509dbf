#pragma once

#include "base/scheduler.h"
#include "platform/beeper.h"
#include "velto/leader/leader_mode.h"

#include <functional>
#include <memory>

namespace velto {

// The which-key panel as the engine drives it: one level of commands at a time.
class LeaderMenu {
public:
    virtual ~LeaderMenu() = default;
    // Fills the panel with a level and shows it; `isSubmenu` is true below the top level.
    virtual void show(const QString& title, bool isSticky, bool isSubmenu,
                      const std::vector<LeaderCommand>& commands) = 0;
    virtual void dismissPanel() = 0;
    // Called when the user clicks a row.
    virtual void setOnSelectCommand(std::function<void(const LeaderCommand&)> onSelect) = 0;
};

// What the leader's commands do outside leader mode. Each returns before the work it starts has finished.
class LeaderActionRunner {
public:
    virtual ~LeaderActionRunner() = default;
    virtual void openApp(const QString& target) = 0;
    virtual void window(WindowAction action) = 0;
    virtual void system(SystemAction action) = 0;
    // `chosenBy`: the key that chose the action; nothing when a click on the menu did.
    virtual void text(TextAction action, std::optional<quint16> chosenBy) = 0;
    virtual void shell(const QString& command) = 0;
};

// The state machine of leader mode: the level being typed into, the panel shown after a delay (at once when
// pinned), the time-out, and the matching and carrying out of commands. Main thread only.
class LeaderEngine final : public LeaderMode {
public:
    struct Services {
        Scheduler& scheduler;
        LeaderActionRunner& actions;
        Beeper& beeper;
        // Makes the panel on its first show; it is kept for reuse.
        std::function<std::unique_ptr<LeaderMenu>()> makeMenu;
    };

    explicit LeaderEngine(Services services, LeaderConfig config = {});
    LeaderEngine(const LeaderEngine&) = delete;
    LeaderEngine& operator=(const LeaderEngine&) = delete;

    void setConfig(const LeaderConfig& config) override;
    void setHooks(Hooks hooks) override;
    bool isActive() const override { return isActive_; }
    void enter() override;
    void enterSticky() override;
    void exit() override;
    void handleKey(const std::optional<QString>& characters, quint16 keyCode,
                   const std::optional<QString>& latinCharacters) override;
    void setActiveChanged(std::function<void(bool active)> activeChanged) override;

    bool isSticky() const { return isSticky_; }
    bool isMenuVisible() const { return isMenuVisible_; }
    // The level keys are matched against: empty title at the top level, the submenu's name below it.
    const QString& currentTitle() const { return currentTitle_; }
    const std::vector<LeaderCommand>& currentCommands() const { return currentCommands_; }

private:
    // Enters at the top level, from any state; pinned mode shows the panel at once.
    void activate(bool sticky);
    void setActive(bool active);
    void resetToTop();
    // `chosenBy`: the key that chose the command; nothing when a click on the menu did.
    void run(const LeaderCommand& command, std::optional<quint16> chosenBy);
    void startMenuDelay();
    void startTimeout();
    void showMenu();

    Services services_;
    LeaderConfig config_;
    Hooks hooks_;
    std::function<void(bool)> activeChanged_;
    std::unique_ptr<LeaderMenu> menu_;
    std::vector<LeaderCommand> currentCommands_;
    QString currentTitle_;
    WorkItem delay_;
    WorkItem timeout_;
    bool isActive_ = false;
    bool isSticky_ = false;
    bool isMenuVisible_ = false;
};

} // namespace velto
