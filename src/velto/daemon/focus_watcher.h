#pragma once

#include "base/scheduler.h"
#include "base/subscription.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velto {

class AccessibilityTrust;
class AccessibilityWatcher;
class FocusedApplication;
struct ApplicationTarget;

// Adds the focus events inside terminal applications to the activation notices: it observes every running
// terminal while the process is trusted and, on each focus event (the focus moving to, from or between a
// terminal's windows), reports the application that has the focus now, at once and again 0.2 s later.
// Main thread only.
class FocusWatcher final {
public:
    // The program's own application identifier: its own windows are never reported.
    static const QString ownBundleId;

    // Attaches at once. `print` receives the log lines, `onFocus` the reports; `onFocusMove` (if any) is
    // told before each report.
    FocusWatcher(FocusedApplication& focus, AccessibilityTrust& trust, Scheduler& scheduler,
                 std::function<void(const QString& line)> print,
                 std::function<void(const QString& bundleId)> onFocus,
                 std::function<void()> onFocusMove = {});
    ~FocusWatcher();
    FocusWatcher(const FocusWatcher&) = delete;
    FocusWatcher& operator=(const FocusWatcher&) = delete;

    // The identifier to report for the focused application `focused`: nothing when it is absent or empty,
    // or when it is this program itself (`own`).
    static std::optional<QString> target(const std::optional<QString>& focused,
                                         const std::optional<QString>& own);

private:
    void attachAll();
    void attach(const ApplicationTarget& application);
    void detach(qint32 pid);
    void appLaunched(const ApplicationTarget& application);
    void appTerminated(const ApplicationTarget& application);
    void received();
    void report();

    FocusedApplication& focus_;
    AccessibilityTrust& trust_;
    std::function<void(const QString&)> print_;
    std::function<void(const QString&)> onFocus_;
    std::function<void()> onFocusMove_;
    // One observation per attached terminal process.
    std::map<qint32, Subscription> observers_;
    std::unique_ptr<AccessibilityWatcher> accessibilityWatcher_;
    WorkItem recheck_;
    Subscription launched_;
    Subscription terminated_;
};

} // namespace velto
