#include "velto/keys/slash_switch_controller.h"

#include "base/console.h"
#include "platform/key_synthesizer.h"
#include "platform/virtual_keys.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_engine.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace velto {

struct SlashSwitchController::Shared {
    std::mutex lock;
    // Guarded by lock.
    SlashSwitchConfig config;
    // The target as the system lists it, which is what the key engine compares the current source with.
    std::string listedTargetId;
    bool isContextActive = false;
    QString currentBundleId;
    bool currentIsTerminal = false;
    std::optional<QString> currentCommand;
    std::optional<QString> savedSourceForRestore;
    // The source of a restore that waits for its delay; taken back by a slash that starts a new command.
    std::optional<QString> restoreDue;
    // Counts the restores asked for: a delay makes only its own restore, not a later one that is due.
    std::uint64_t restoresAsked = 0;
    // The source of a restore made whose selection the system has not answered yet, and which restore it
    // was: a framework may still report the source before it, and a slash typed meanwhile switches away from
    // this one.
    std::optional<QString> restoreOnItsWay;
    std::uint64_t restoreOnItsWayAsked = 0;

    // Main thread only: the controller while it lives.
    SlashSwitchController* owner = nullptr;
};

namespace {

// A question of the key engine, asked on its thread: `read` under the lock, or `fallback` once the
// controller is gone.
template <typename SharedState, typename T, typename Read>
std::function<T()> question(const std::shared_ptr<SharedState>& shared, T fallback, Read read) {
    return [weak = std::weak_ptr<SharedState>(shared), fallback = std::move(fallback), read] {
        const std::shared_ptr<SharedState> state = weak.lock();
        if (!state)
            return fallback;
        const std::lock_guard guard(state->lock);
        return read(*state);
    };
}

// A request of the key engine, run on the main thread while the controller lives.
template <typename SharedState, typename Call>
auto request(const std::shared_ptr<SharedState>& shared, Call call) {
    return [weak = std::weak_ptr<SharedState>(shared), call](const auto&... arguments) {
        if (const std::shared_ptr<SharedState> state = weak.lock(); state && state->owner)
            call(*state->owner, arguments...);
    };
}

// Prints `line` once the selection it tells of has ended, marked when it failed; nothing when a newer
// selection overtook it, which tells its own.
SelectionDone selectionLine(std::function<void(const QString&)> print, QString line) {
    return [print = std::move(print), line = std::move(line)](SelectionResult result) {
        if (result != SelectionResult::overtaken)
            print(line + (result == SelectionResult::selected ? QString() : QStringLiteral(" (failed)")));
    };
}

// Selects `source`, whose own id is `sourceId`, after telling `sourceSelected` of it.
void selectTelling(InputManager& inputs, const std::function<void(const QString&)>& sourceSelected,
                   const QString& source, const QString& sourceId, SelectionDone done) {
    sourceSelected(sourceId);
    inputs.select(source, [&inputs, sourceSelected, done = std::move(done)](SelectionResult result) {
        if (result == SelectionResult::failed) {
            if (const std::optional<QString> current = inputs.currentSourceId())
                sourceSelected(*current);
        }
        done(result);
    });
}

} // namespace

SlashSwitchController::SlashSwitchController(const SlashSwitchConfig& config, Services services)
    : services_(std::move(services))
    , shared_(std::make_shared<Shared>()) {
    shared_->config = config;
    shared_->listedTargetId = listedTargetId(config.targetInputSource).toStdString();
    shared_->owner = this;
    recomputeContext();
}

SlashSwitchController::~SlashSwitchController() {
    shared_->owner = nullptr;
    giveBackSource();
}

void SlashSwitchController::giveBackSource() {
    std::optional<QString> source;
    {
        const std::lock_guard guard(shared_->lock);
        source = shared_->savedSourceForRestore ? std::exchange(shared_->savedSourceForRestore, std::nullopt)
                                                : std::exchange(shared_->restoreDue, std::nullopt);
    }
    // Straight to the system, without telling the key engine, which is on its way out.
    if (source)
        services_.inputs.select(*source, [](SelectionResult) {});
}

SlashHandlers SlashSwitchController::makeKeyEngineHandlers() {
    SlashHandlers handlers;
    handlers.isContextActive = question(shared_, false, [](const Shared& s) { return s.isContextActive; });
    handlers.isSlashSwitchEnabled =
        question(shared_, false, [](const Shared& s) { return s.config.enabled; });
    handlers.targetInputSource = question(shared_, SlashSwitchConfig().targetInputSource.toStdString(),
                                          [](const Shared& s) { return s.listedTargetId; });
    handlers.restoreOnEnter =
        question(shared_, true, [](const Shared& s) { return s.config.restoreOnEnter; });
    handlers.onlyAtLineStart =
        question(shared_, false, [](const Shared& s) { return s.config.onlyAtLineStart; });
    handlers.hasPendingRestore =
        question(shared_, false, [](const Shared& s) { return s.savedSourceForRestore.has_value(); });
    handlers.onSlash = request(shared_, [](SlashSwitchController& controller, const std::string& source) {
        controller.handleSlash(QString::fromStdString(source));
    });
    // Once the controller is gone, nothing tells the engine a restore has ended: it waits a bounded time.
    handlers.onEnter =
        request(shared_, [](SlashSwitchController& controller, const std::function<void()>& ended) {
            controller.handleEnter(ended);
        });
    handlers.onCancel =
        request(shared_, [](SlashSwitchController& controller, const std::function<void()>& ended) {
            controller.handleCancel(ended);
        });
    return handlers;
}

void SlashSwitchController::updateActiveContext(const QString& bundleId,
                                                const std::optional<QString>& command) {
    const bool terminal = services_.isTerminal && services_.isTerminal(bundleId);
    {
        const std::lock_guard guard(shared_->lock);
        shared_->currentIsTerminal = terminal;
        // A restore still pending belonged to the context that was left. The same context told again (every
        // look at the focused pane tells it, and a hook of another tmux client can ask for one while a
        // command is typed) keeps it.
        if (bundleId != shared_->currentBundleId || command != shared_->currentCommand)
            shared_->savedSourceForRestore.reset();
        shared_->currentBundleId = bundleId;
        shared_->currentCommand = command;
    }
    recomputeContext();
}

void SlashSwitchController::updateConfig(const SlashSwitchConfig& config) {
    const std::string targetId = listedTargetId(config.targetInputSource).toStdString();
    {
        const std::lock_guard guard(shared_->lock);
        shared_->config = config;
        shared_->listedTargetId = targetId;
    }
    recomputeContext();
}

void SlashSwitchController::recomputeContext() {
    QString line;
    {
        const std::lock_guard guard(shared_->lock);
        Shared& s = *shared_;
        s.isContextActive = s.config.matches(s.currentBundleId, s.currentIsTerminal, s.currentCommand);
        // Both names come from other processes: their control characters are not printed as they are.
        line = QStringLiteral("[CONTEXT] bundleId='") + printable(s.currentBundleId) +
               QStringLiteral("', command='") +
               (s.currentCommand ? printable(*s.currentCommand) : QStringLiteral("nil")) +
               QStringLiteral("', isContextActive=") +
               (s.isContextActive ? QStringLiteral("true") : QStringLiteral("false"));
    }
    services_.print(line);
}

void SlashSwitchController::handleSlash(const QString& engineSource) {
    bool enabled = false;
    QString target;
    {
        const std::lock_guard guard(shared_->lock);
        enabled = shared_->config.enabled;
        target = shared_->config.targetInputSource;
    }
    const std::shared_ptr<bool> slash = queueSlash();
    // Switched off since the engine swallowed the slash: nothing is switched, but the user's slash is not
    // lost either.
    if (!enabled) {
        slashDue(slash);
        return;
    }
    // A restore the system has not answered yet would change the layout under the new command once it does:
    // the slash switches away from the source it brings back, and its selection overtakes the restore's.
    std::optional<QString> restoreOnItsWay;
    {
        const std::lock_guard guard(shared_->lock);
        restoreOnItsWay = std::exchange(shared_->restoreOnItsWay, std::nullopt);
    }
    const QString current =
        restoreOnItsWay ? *restoreOnItsWay : services_.inputs.currentSourceId().value_or(engineSource);
    const QString targetId = listedTargetId(target);
    {
        const std::lock_guard guard(shared_->lock);
        shared_->listedTargetId = targetId.toStdString();
        // A new command typed before the last one's restore: the source stays for this one, and its Return
        // brings back the source that restore would have.
        if (std::optional<QString> due = std::exchange(shared_->restoreDue, std::nullopt);
            due && !shared_->savedSourceForRestore)
            shared_->savedSourceForRestore = std::move(due);
    }
    if (current == targetId) {
        slashDue(slash);
        return;
    }
    {
        const std::lock_guard guard(shared_->lock);
        // A second slash before the restore keeps the source the first one switched away from.
        if (shared_->config.restoreOnEnter && !shared_->savedSourceForRestore)
            shared_->savedSourceForRestore = current;
    }
    // Typed once, even when the switch failed or has not been answered: the user's slash is not lost.
    const auto typeOnce =
        request(shared_, [slash](SlashSwitchController& controller) { controller.slashDue(slash); });
    const SelectionDone printDone =
        selectionLine(services_.print,
                      QStringLiteral("Slash switch         : ") + current + QStringLiteral(" -> ") + target);
    selectTelling(services_.inputs, services_.sourceSelected, target, targetId,
                  [printDone, typeOnce, &scheduler = services_.scheduler](SelectionResult result) {
                      printDone(result);
                      scheduler.schedule(slashDelay, typeOnce);
                  });
    services_.scheduler.schedule(slashDeadline, typeOnce);
}

void SlashSwitchController::handleEnter(const std::function<void()>& ended) {
    restore(restoreOnEnterDelay, QStringLiteral("Restore on Enter     : -> "), ended);
}

void SlashSwitchController::handleCancel(const std::function<void()>& ended) {
    restore(restoreOnCancelDelay, QStringLiteral("Restore on Cancel    : -> "), ended);
}

void SlashSwitchController::restore(Scheduler::Duration delay, const QString& label,
                                    const std::function<void()>& ended) {
    QString source;
    std::uint64_t asked = 0;
    {
        const std::lock_guard guard(shared_->lock);
        const SlashSwitchConfig& config = shared_->config;
        if (!config.enabled || !config.restoreOnEnter || !shared_->savedSourceForRestore) {
            ended();
            return;
        }
        shared_->restoreDue = std::exchange(shared_->savedSourceForRestore, std::nullopt);
        source = *shared_->restoreDue;
        asked = ++shared_->restoresAsked;
    }
    // Holds the source: the restore happens even when the controller is gone by then. While it lives, the
    // restore still due is the one to make; none when a new command took it back.
    services_.scheduler.schedule(delay, [&inputs = services_.inputs,
                                         sourceSelected = services_.sourceSelected, print = services_.print,
                                         label, source, asked, ended, weak = std::weak_ptr<Shared>(shared_)] {
        std::optional<QString> due = source;
        if (const std::shared_ptr<Shared> shared = weak.lock()) {
            const std::lock_guard guard(shared->lock);
            // Taken back, or asked for again since (a Return after a cancel): that restore makes its own.
            due = shared->restoresAsked == asked ? std::exchange(shared->restoreDue, std::nullopt) : std::nullopt;
            if (due) {
                shared->restoreOnItsWay = due;
                shared->restoreOnItsWayAsked = asked;
            }
        }
        if (!due) {
            ended();
            return;
        }
        selectTelling(
            inputs, sourceSelected, *due, *due,
            [printDone = selectionLine(print, label + *due), ended, asked, weak](SelectionResult result) {
                printDone(result);
                if (const std::shared_ptr<Shared> shared = weak.lock()) {
                    const std::lock_guard guard(shared->lock);
                    if (shared->restoreOnItsWayAsked == asked)
                        shared->restoreOnItsWay.reset();
                }
                ended();
            });
    });
}

QString SlashSwitchController::listedTargetId(const QString& configured) {
    return services_.inputs.sourceIdFor(configured).value_or(configured);
}

std::shared_ptr<bool> SlashSwitchController::queueSlash() {
    return queuedSlashes_.emplace_back(std::make_shared<bool>(false));
}

void SlashSwitchController::slashDue(const std::shared_ptr<bool>& due) {
    if (std::exchange(*due, true))
        return;
    while (!queuedSlashes_.empty() && *queuedSlashes_.front()) {
        queuedSlashes_.pop_front();
        typeSlash();
    }
}

void SlashSwitchController::typeSlash() {
    // The user's slash is lost then (no synthetic input, or no keycode to type it on): said, never hidden.
    if (!services_.keys.postMarkedKey({VirtualKey::slash, QStringLiteral("/"), syntheticSlashMarker}))
        services_.print(QStringLiteral("Slash switch         : / not typed (failed)"));
}

} // namespace velto
