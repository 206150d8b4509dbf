/*
 * Keeps one focus observation per running terminal and turns its events into reports of the
 * application in front. Construction, a notice of the accessibility watcher and a launch lead to
 * attach(); termination, or attachAll() without the permission, leads to detach(). An event goes
 * through received() to report(), which asks afresh who has the focus instead of assuming it is
 * the observed terminal. The attaching and detaching paths share observers_, keyed by process id.
 */
#include "velto/daemon/focus_watcher.h"

#include "base/console.h"
#include "platform/accessibility_trust.h"
#include "platform/focused_application.h"
#include "platform/terminals.h"
#include "velto/desktop/accessibility_watcher.h"

namespace velto {
namespace {

using namespace std::chrono_literals;

// The second report of a focus event, once the application has settled.
constexpr Scheduler::Duration recheckDelay = 200ms;

bool isTerminal(const ApplicationTarget& application) {
    return Terminals::contains(application.bundleId.value_or(QString()));
}

} // namespace

const QString FocusWatcher::ownBundleId = QStringLiteral("com.korvane.velto");

FocusWatcher::FocusWatcher(FocusedApplication& focus, AccessibilityTrust& trust, Scheduler& scheduler,
                           std::function<void(const QString&)> print,
                           std::function<void(const QString&)> onFocus, std::function<void()> onFocusMove)
    : focus_(focus)
    , trust_(trust)
    , print_(std::move(print))
    , onFocus_(std::move(onFocus))
    , onFocusMove_(std::move(onFocusMove))
    , accessibilityWatcher_(
          std::make_unique<AccessibilityWatcher>(trust, scheduler, [this](bool) { attachAll(); }))
    , recheck_(scheduler)
    , launched_(focus.onLaunched([this](const ApplicationTarget& application) { appLaunched(application); }))
    , terminated_(
          focus.onTerminated([this](const ApplicationTarget& application) { appTerminated(application); })) {
    // The launch subscription covers only terminals started from now on; those already running are
    // picked up here.
    attachAll();
}

// Defined here because the unique_ptr member needs the complete AccessibilityWatcher, which the
// header only forward-declares.
FocusWatcher::~FocusWatcher() = default;

std::optional<QString> FocusWatcher::target(const std::optional<QString>& focused,
                                            const std::optional<QString>& own) {
    if (!focused || focused->isEmpty() || (own && *own == *focused))
        return std::nullopt;
    return focused;
}

void FocusWatcher::attachAll() {
    if (trust_.isTrusted()) {
        for (const ApplicationTarget& application : focus_.runningApplications())
            if (isTerminal(application))
                attach(application);
        return;
    }
    // Without the permission no observer stays.
    std::vector<qint32> attached;
    // The ids are copied first: detach() erases from observers_, which would invalidate the
    // iterator of a loop over it.
    for (const auto& [pid, observer] : observers_)
        attached.push_back(pid);
    for (const qint32 pid : attached)
        detach(pid);
}

void FocusWatcher::attach(const ApplicationTarget& application) {
    // Skipping processes already observed lets attachAll() run any number of times without
    // observing one twice.
    if (!application.pid || observers_.count(*application.pid))
        return;
    const qint32 pid = *application.pid;
    std::optional<Subscription> observer = focus_.observeFocus(pid, [this] { received(); });
    // Nothing is stored on failure, so a later attachAll() tries this process again.
    if (!observer)
        return;
    observers_.emplace(pid, std::move(*observer));
    print_(QStringLiteral("Focus watcher        : observing ") +
           (application.bundleId ? printable(*application.bundleId) : QStringLiteral("pid %1").arg(pid)));
}

void FocusWatcher::detach(qint32 pid) {
    observers_.erase(pid);
}

void FocusWatcher::appLaunched(const ApplicationTarget& application) {
    if (trust_.isTrusted() && isTerminal(application))
        attach(application);
}

void FocusWatcher::appTerminated(const ApplicationTarget& application) {
    // No terminal check is needed: erasing an id that was never attached does nothing.
    if (application.pid)
        detach(*application.pid);
}

void FocusWatcher::received() {
    report();
    recheck_.schedule(recheckDelay, [this] { report(); });
}

void FocusWatcher::report() {
    // Told even when the report below is dropped because the focus is nowhere or in this program.
    if (onFocusMove_)
        onFocusMove_();
    const std::optional<ApplicationTarget> focused = focus_.application();
    if (const std::optional<QString> bundleId =
            target(focused ? focused->bundleId : std::nullopt, ownBundleId))
        onFocus_(*bundleId);
}

} // namespace velto
