#pragma once

#include "support/background_program.h"
#include "support/scoped_env.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>

#include <memory>
#include <optional>

namespace velto::test {

// A private D-Bus session bus for one test, which starts no service on demand: DBUS_SESSION_BUS_ADDRESS
// points at it while the object lives. Its configuration and socket lie in `folder`.
class PrivateSessionBus final {
public:
    explicit PrivateSessionBus(const QString& folder);
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A connection of the test's own to the bus.
    QDBusConnection connection() const;

private:
    std::unique_ptr<BackgroundProgram> daemon_;
    QString address_;
    QString connectionName_;
    std::unique_ptr<ScopedEnv> environment_;
};

// fcitx5 on the session bus of the environment, without a user interface: one group of input methods
// (the first is the one an inactive input context types with), its profile written into the user's
// configuration folder, and only the addons the input methods and the bus need, with `frontends` besides
// (the XIM server on the display of the environment: "xcb", "xim").
class Fcitx5Daemon final {
public:
    explicit Fcitx5Daemon(const QStringList& inputMethods, const QStringList& frontends = {});
    ~Fcitx5Daemon();
    Fcitx5Daemon(const Fcitx5Daemon&) = delete;
    Fcitx5Daemon& operator=(const Fcitx5Daemon&) = delete;

    // True once fcitx5 owns its name on the bus and has loaded each input method, waiting for it a while.
    bool waitUntilRunning(const QDBusConnection& bus) const;
    // Asks fcitx5 to exit and waits until it has.
    void stop();
    // Stops fcitx5 where it is, so that it answers nothing, and lets it go on.
    void pause() { daemon_->pause(); }
    void resume() { daemon_->resume(); }

private:
    QStringList inputMethods_;
    std::unique_ptr<BackgroundProgram> daemon_;
};

// The input context that an application's toolkit holds in fcitx5 for its window, on a connection of its
// own; it gets the keyboard focus as the window does.
class Fcitx5InputContext final {
public:
    Fcitx5InputContext(const QString& busAddress, const QString& program);
    ~Fcitx5InputContext();
    Fcitx5InputContext(const Fcitx5InputContext&) = delete;
    Fcitx5InputContext& operator=(const Fcitx5InputContext&) = delete;

    bool isCreated() const { return !path_.isEmpty(); }
    bool focusIn() const;
    bool focusOut() const;
    // Gives the context the input method `name`, waiting up to `timeoutMs` for fcitx5 to take it.
    bool select(const QString& name, int timeoutMs) const;
    // Ends the context, as its application does when it closes.
    bool destroy() const;

private:
    bool callContext(const QString& method, const QVariantList& arguments = {}, int timeoutMs = -1) const;

    QString connectionName_;
    QString path_;
};

// An IBus daemon for the display of the environment, with no panel and no XIM server, and the engines the
// user enabled set in its configuration, their programs started and the first one the global engine.
class IBusTestDaemon final {
public:
    enum class Configuration {
        // Kept in memory: a restart of the daemon forgets it.
        inMemory,
        // Kept in the user's dconf database, which a restart reads again, as a desktop's is; its service
        // starts two seconds after the daemon, as on a busy machine, and the daemon holds calls to it till
        // then. Needs the session bus of the environment.
        keptStartingLate,
    };

    explicit IBusTestDaemon(const QStringList& engines, Configuration configuration = Configuration::inMemory);
    ~IBusTestDaemon();
    IBusTestDaemon(const IBusTestDaemon&) = delete;
    IBusTestDaemon& operator=(const IBusTestDaemon&) = delete;

    // True once the daemon has written its address, taken the enabled engines and started them, waiting a
    // while.
    bool isRunning() const { return running_; }
    void stop();
    // Restarts the daemon with IBus's own tool, as a user does, without waiting for the new one.
    bool restart();
    // Stops the daemon where it is, so that it answers nothing, and lets it go on.
    void pause() { daemon_->pause(); }
    void resume() { daemon_->resume(); }

private:
    // dconf's service, which writes the database for the configuration kept there.
    std::unique_ptr<BackgroundProgram> databaseWriter_;
    std::unique_ptr<BackgroundProgram> daemon_;
    bool running_ = false;
};

// Another program that owns a framework's name on a bus and answers its methods as the test scripts them,
// with arguments of any type: what a broken framework, or a program that took its name, would say. A method
// the script names is answered with its arguments, any other with an error. It serves on a thread of its
// own, so that the test's main thread may wait for its answers.
class ScriptedBusService final {
public:
    // Each method's name, with the arguments of its answer.
    using Answers = QHash<QString, QVariantList>;

    ScriptedBusService(const QString& busAddress, const QString& name, Answers answers);
    ~ScriptedBusService();
    ScriptedBusService(const ScriptedBusService&) = delete;
    ScriptedBusService& operator=(const ScriptedBusService&) = delete;

    // True once it owns its name.
    bool isRegistered() const { return registered_; }

    // An array of structures of two texts, "a(ss)" on the bus.
    static QVariant textPairs(const QList<std::pair<QString, QString>>& pairs);

private:
    class Object;

    QString connectionName_;
    QThread thread_;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
};

// Runs a program of a framework (fcitx5-remote, ibus) with `arguments`; its standard output, nothing when it
// failed.
std::optional<QString> runFrameworkTool(const QString& program, const QStringList& arguments);

} // namespace velto::test
