#pragma once

#include "platform/input_sources.h"
#include "platform/linux/input_methods/framework_layouts.h"
#include "platform/linux/input_methods/known_current_source.h"
#include "platform/linux/input_methods/pending_selection.h"
#include "platform/linux/input_methods/unanswered_call_gate.h"

#include <QDBusConnection>

#include <memory>
#include <sys/types.h>

class QDBusMessage;
class QTimer;

namespace velto {

class DBusSignalRelay;

// Where the IBus daemon of this display is reached.
struct IBusDaemon {
    QString address;
    pid_t pid = 0; // 0 when the address comes from IBUS_ADDRESS, which names no process
};

// The file in which the IBus daemon of this display records its address: IBUS_ADDRESS_FILE, else
// "<machine id>-<host>-<display number>" in "ibus/bus" of the user's configuration folder. Empty without a
// display to name it after.
QString ibusAddressFile();
// The daemon named by IBUS_ADDRESS, else by the address file while the process it records lives; nothing
// when neither names one.
std::optional<IBusDaemon> runningIBusDaemon();

// Input sources of a running IBus: the engines the user enabled, through the daemon's own bus. An engine is
// listed as "ibus:<engine>" with its name in the user's language, and selected as the global engine without
// waiting for the daemon's answer; once the daemon has answered, `loadLayout` makes the engine's keyboard
// layout the one the keys type in (without one the keymap is left as it is), and only then is the selection
// done. Whether the current engine composes is answered at once from the engine
// the daemon's last answer or notice of a change named. While the daemon does not answer (stopped or hung),
// every call that waits fails at once after the first that got no answer.
class IBusInputSources final : public InputSources {
public:
    explicit IBusInputSources(const QString& address, FrameworkLayoutLoader loadLayout = {});
    ~IBusInputSources() override;
    IBusInputSources(const IBusInputSources&) = delete;
    IBusInputSources& operator=(const IBusInputSources&) = delete;

    static constexpr QLatin1StringView idPrefix{"ibus:"};

    bool isConnected() const { return bus_.isConnected(); }
    QString address() const { return address_; }
    // Whether the daemon can list the engines the user enabled: its configuration service, which a daemon
    // just started starts in turn and meanwhile holds every call to, has come, or has not within
    // `startBoundMs` of this connection (a daemon without one lists the engine in use).
    bool canList() const { return canList_; }
    // Calls `handler` on the main thread once the daemon can list.
    [[nodiscard]] Subscription onCanList(std::function<void()> handler);
    static constexpr int startBoundMs = 10000;
    // Calls `handler` on the main thread once the bus closes, which is when the daemon exits.
    [[nodiscard]] Subscription onDisconnected(std::function<void()> handler);

    std::vector<InputSource> enabledSources() override;
    void select(const InputSource& source, SelectionDone done) override;
    std::optional<QString> currentSourceId() override;
    bool currentSourceComposes() override;
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    QString serviceName() override { return QStringLiteral("IBus"); }

private:
    // The answer to `method`, an error unless its arguments are of the D-Bus type `signature`.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QString& signature, const QVariantList& arguments = {});
    QStringList enabledEngineNames();
    // Ends the selection of `id`, which the daemon took, once its engine's layout is the keyboard's.
    void readSelectedEngine(const QString& id);

    QString address_;
    FrameworkLayoutLoader loadLayout_;
    QString connectionName_;
    QDBusConnection bus_;
    UnansweredCallGate calls_;
    KnownCurrentSource current_;
    PendingSelection selection_;
    HandlerList<> changed_;
    HandlerList<> disconnected_;
    bool canList_ = false;
    HandlerList<> canListNow_;
    std::unique_ptr<DBusSignalRelay> configCame_;
    std::unique_ptr<QTimer> startBound_;
    std::unique_ptr<DBusSignalRelay> engineChanged_;
    std::unique_ptr<DBusSignalRelay> busClosed_;
};

} // namespace velto
