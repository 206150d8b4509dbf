#pragma once

#include "base/callback_guard.h"
#include "platform/input_sources.h"
#include "platform/linux/input_methods/framework_layouts.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QFileSystemWatcher;
class QTimer;

namespace velto {

class Fcitx5InputSources;
class IBusInputSources;

// The session bus that runs: the one named in the environment, else the user's bus in the runtime folder.
// Nothing when there is none; the D-Bus library would otherwise start a bus of its own.
std::optional<QDBusConnection> runningSessionBus();

// The input sources of whichever system serves them: an input-method framework that runs (fcitx5 on the
// session bus, else IBus on its own bus), else the XKB groups. With `Follow::frameworks` the choice is made
// again whenever a framework starts or exits, and the change is announced as a change of the current
// source; IBus is chosen once it can list its engines, and while it starts (also when it restarts) the
// system that served goes on serving, a selection it refuses waiting for IBus within IBus's start bound. A
// source listed by another system than the serving one is selected as the serving system's source of the
// same id or alias, so an input-source cache filled before a framework started or exited keeps working.
class ServedInputSources final : public InputSources {
public:
    enum class Follow { once, frameworks };
    // `loadLayout` applies the layout of an IBus engine selected (see IBusInputSources).
    ServedInputSources(std::unique_ptr<InputSources> layouts, std::optional<QDBusConnection> sessionBus,
                       Follow follow, FrameworkLayoutLoader loadLayout = {});
    ~ServedInputSources() override;
    ServedInputSources(const ServedInputSources&) = delete;
    ServedInputSources& operator=(const ServedInputSources&) = delete;

    std::vector<InputSource> enabledSources() override;
    void select(const InputSource& source, SelectionDone done) override;
    std::optional<QString> currentSourceId() override;
    bool currentSourceComposes() override;
    void readCurrentSourceComposes(std::function<void(bool composes)> answer) override;
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    // Also when another system comes to serve: its list replaces the one read before.
    Subscription onSourcesChanged(std::function<void()> handler) override;
    QString serviceName() override;
    QString nameIn(const InputSource& source, const QLocale& language) override;

private:
    void choose();
    bool isServedSource(const InputSource& source) const;
    void selectServed(const InputSource& source, SelectionDone done);
    void selectAgain(const InputSource& source, InputSources* refused, CallbackGuard::Ticket current,
                     SelectionDone done, bool held);
    void resumeHeldSelection();
    // Nothing while no IBus runs, and while one starts (ibusStarting_ is set then).
    InputSources* chooseIBus();
    void watchIBusAddressFile();

    // Runs the work deferred to the event loop; declared first, so that it goes last.
    QObject deferred_;
    std::unique_ptr<InputSources> layouts_;
    FrameworkLayoutLoader loadLayout_;
    std::unique_ptr<Fcitx5InputSources> fcitx5_;
    const Follow follow_;
    std::unique_ptr<IBusInputSources> ibus_;
    Subscription ibusClosed_;
    // An IBus daemon that runs and cannot list yet; it takes the place of ibus_ once it can.
    std::unique_ptr<IBusInputSources> startingIBus_;
    Subscription startingCanList_;
    // A daemon runs that cannot serve yet: its bus refuses connections until it has written its address
    // file again (a restart), or it cannot list yet.
    bool ibusStarting_ = false;
    // The selection that waits for a starting IBus, and its bound.
    std::function<void()> heldSelection_;
    std::unique_ptr<QTimer> heldBound_;
    InputSources* serving_ = nullptr;
    Subscription servingChanged_;
    HandlerList<> changed_;
    Subscription servingSourcesChanged_;
    HandlerList<> sourcesChanged_;
    std::unique_ptr<QDBusServiceWatcher> fcitx5Watcher_;
    std::unique_ptr<QFileSystemWatcher> ibusWatcher_;
    // Makes the answers to selections overtaken by a newer one count no more.
    CallbackGuard selections_;
};

} // namespace velto
