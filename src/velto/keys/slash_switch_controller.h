#pragma once

#include "base/scheduler.h"
#include "velto/config/slash_switch_config.h"
#include "velto/keys/slash_switching.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class InputManager;
class KeySynthesizer;

// The main thread's half of slash switching: it knows the slash-switch section and the active context (the
// frontmost application and the program in its focused pane), answers the key engine's questions about them
// from the engine's thread, and does what the engine's slash tracking asks: switch to the target input
// source and type the swallowed slash again, and later bring back the source that was current before, when
// the command is submitted or abandoned.
class SlashSwitchController final : public SlashSwitching {
public:
    struct Services {
        InputManager& inputs;
        // Types the program's own slash.
        KeySynthesizer& keys;
        Scheduler& scheduler;
        // Receives the log lines.
        std::function<void(const QString& line)> print;
        // Told the id of each source the controller selects, before the system is asked: the keys the system
        // types in the new source can reach the key engine before the system's notice of the change does,
        // and are judged by the source that is current then. Told the current source again when the
        // selection failed.
        std::function<void(const QString& sourceId)> sourceSelected;
        // Whether the application with this identifier is a terminal, asked of each context as it comes.
        std::function<bool(const QString& bundleId)> isTerminal;
    };

    // The slash is typed again this long after the switch has taken effect (or failed), so that it arrives in
    // the new layout; the keys the user typed after it, which the key engine holds back until then, follow in
    // that layout. A system that has not answered the switch by the deadline gets the slash then all the
    // same, well within the time the key engine holds keys back, so that it still comes before them.
    static constexpr Scheduler::Duration slashDelay{20};
    static constexpr Scheduler::Duration slashDeadline{500};
    static constexpr Scheduler::Duration restoreOnEnterDelay{50};
    static constexpr Scheduler::Duration restoreOnCancelDelay{20};

    // Prints the context line for the empty context.
    SlashSwitchController(const SlashSwitchConfig& config, Services services);
    // Handlers made earlier answer as if slash switching were off; a pending restore happens at once, as no
    // restore runs once the program has ended.
    ~SlashSwitchController() override;
    SlashSwitchController(const SlashSwitchController&) = delete;
    SlashSwitchController& operator=(const SlashSwitchController&) = delete;

    SlashHandlers makeKeyEngineHandlers() override;
    void updateActiveContext(const QString& bundleId, const std::optional<QString>& command) override;
    void updateConfig(const SlashSwitchConfig& config) override;
    void giveBackSource() override;

    // What the handlers run on the main thread. `currentSource` is the key engine's idea of the current
    // input source, used when the system reports none.
    void handleSlash(const QString& currentSource);
    // `ended` is called once the restore they ask for has taken effect, failed, or is not made.
    void handleEnter(const std::function<void()>& ended);
    void handleCancel(const std::function<void()>& ended);

private:
    struct Shared;

    void recomputeContext();
    void restore(Scheduler::Duration delay, const QString& label, const std::function<void()>& ended);
    // The id the system lists the configured target under; the configured text when no source has it.
    QString listedTargetId(const QString& configured);
    // The program's slash for a slash the key engine consumed, in line behind those for the slashes before
    // it; typed once it is due and those before it are typed. The key engine holds the keys typed since the
    // first of them, and the key tap puts each slash in the place of the next consumed one: a slash typed at
    // once (the target was current already) must not overtake one that waits for its switch.
    std::shared_ptr<bool> queueSlash();
    void slashDue(const std::shared_ptr<bool>& due);
    void typeSlash();

    Services services_;
    // Whether each queued slash is due, oldest first; main thread only.
    std::deque<std::shared_ptr<bool>> queuedSlashes_;
    // Shared with the handlers, which hold it weakly.
    std::shared_ptr<Shared> shared_;
};

} // namespace velto
