/*
 * Runs real session bus, fcitx5 and IBus daemons for a test, and a scripted D-Bus service that
 * answers from a table. The private bus comes first, as it publishes its address in the
 * environment, where the fcitx5 part looks for it. Both frameworks are configured, started and
 * then warmed up by selecting every input method once, fcitx5 through an input context of its own.
 * Failures are kept as state or returned as false or an empty optional, so a test has to ask
 * whether a daemon runs. Each connection has its own name in Qt's process-wide table and is
 * dropped by that name.
 */
#include "support/input_method_frameworks.h"

#include "platform/linux/input_methods/ibus_input_sources.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// One property of an input context as fcitx5 takes them when it creates one: a key and a value.
struct ContextProperty {
    QString key;
    QString value;
};

// Written as a D-Bus structure of two strings, so a list of them has the signature a(ss). The
// reading operator must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const ContextProperty& property) {
    argument.beginStructure();
    argument << property.key << property.value;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ContextProperty& property) {
    argument.beginStructure();
    argument >> property.key >> property.value;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ContextProperty)

namespace velto::test {
namespace {

constexpr int startMs = 30000;

// Qt hands out an existing connection when a name is used again, so names must differ. One counter
// serves all kinds: a first call with "session" gives test-session-0, a following one with
// "context" test-context-1.
QString uniqueConnectionName(const char* kind) {
    static QAtomicInt connections;
    return QStringLiteral("test-%1-%2").arg(QLatin1String(kind)).arg(connections.fetchAndAddRelaxed(1));
}

// A bus that is not connected has no owners, and a query that fails counts as false too, so
// callers can poll this.
bool hasOwner(const QDBusConnection& bus, const QString& name) {
    const QDBusConnectionInterface* interface = bus.isConnected() ? bus.interface() : nullptr;
    return interface && interface->isServiceRegistered(name).value();
}

QString configFolder() {
    return qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
}

} // namespace

// Each early return leaves address_ empty and the environment unchanged; both are set only after a
// connection to the new bus has succeeded.
PrivateSessionBus::PrivateSessionBus(const QString& folder)
    : connectionName_(uniqueConnectionName("session")) {
    const QString socket = folder + QStringLiteral("/session-bus");
    const QString config = folder + QStringLiteral("/session-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                       "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>session</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(socket)
            .toUtf8());
    file.close();
    // With --nofork the daemon stays in the process started here instead of detaching from it.
    daemon_ = std::make_unique<BackgroundProgram>(QStringLiteral("dbus-daemon"),
                                                  QStringList{QStringLiteral("--config-file=") + config,
                                                              QStringLiteral("--nofork"),
                                                              QStringLiteral("--nopidfile")});
    // The socket's file is there from its bind, a moment before the daemon listens: a connection made in
    // between is refused, and Qt keeps a refused connection under its name, which then never asks the bus
    // again. The bus runs once the test's own connection to it is made.
    const QString address = QStringLiteral("unix:path=") + socket;
    const auto connected = [&] {
        if (!QFileInfo::exists(socket))
            return false;
        if (QDBusConnection::connectToBus(address, connectionName_).isConnected())
            return true;
        QDBusConnection::disconnectFromBus(connectionName_);
        return false;
    };
    if (!daemon_->isStarted() || !QTest::qWaitFor(connected, startMs))
        return;
    address_ = address;
    environment_ = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
}

// The connection is closed in the body, before the members, and with them the daemon, are
// destroyed.
PrivateSessionBus::~PrivateSessionBus() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusConnection PrivateSessionBus::connection() const {
    // Qt finds the name in its table and returns the connection the constructor made, not a second
    // one.
    return QDBusConnection::connectToBus(address_, connectionName_);
}

// Writes the profile, then starts fcitx5 with only the addons it needs. For the methods
// keyboard-us and pinyin, the profile has keyboard-us as the default and as item 0, pinyin as item
// 1, and pinyin is added to the enabled addons while keyboard-us is served by the keyboard addon.
Fcitx5Daemon::Fcitx5Daemon(const QStringList& inputMethods, const QStringList& frontends)
    : inputMethods_(inputMethods) {
    QString profile = QStringLiteral("[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=%1\n\n")
                          .arg(inputMethods.value(0));
    QStringList addons =
        QStringList{QStringLiteral("dbus"), QStringLiteral("dbusfrontend"), QStringLiteral("keyboard")} +
        frontends;
    for (qsizetype index = 0; index < inputMethods.size(); ++index) {
        profile +=
            QStringLiteral("[Groups/0/Items/%1]\nName=%2\nLayout=\n\n").arg(index).arg(inputMethods[index]);
        // An input method that is no keyboard layout comes from the addon of its name.
        if (!inputMethods[index].startsWith(QLatin1String("keyboard-")))
            addons << inputMethods[index];
    }
    profile += QStringLiteral("[GroupOrder]\n0=Default\n");
    // The profile has to be complete before the daemon starts, since fcitx5 reads it while
    // starting. If it cannot be opened, daemon_ stays null and waitUntilRunning() gives false.
    const QString folder = configFolder() + QStringLiteral("/fcitx5");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/profile"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(profile.toUtf8());
    file.close();
    daemon_ = std::make_unique<BackgroundProgram>(
        QStringLiteral("fcitx5"),
        QStringList{QStringLiteral("--disable=all"), QStringLiteral("--enable=") + addons.join(u',')});
}

Fcitx5Daemon::~Fcitx5Daemon() = default;

bool Fcitx5Daemon::waitUntilRunning(const QDBusConnection& bus) const {
    if (!daemon_ || !daemon_->isStarted() ||
        !QTest::qWaitFor([&] { return hasOwner(bus, QStringLiteral("org.fcitx.Fcitx5")); }, startMs))
        return false;
    // fcitx5 owns its name before it has read its input methods, and loads an input method's addon (pinyin's
    // dictionaries) when it is first used, both in its one thread: a call made meanwhile, with the short
    // deadline of a program that must not hang, goes unanswered on a busy machine. Each input method is used
    // once now, the first last, in a context of the test's own that then goes, as in a session where they
    // have been used.
    const Fcitx5InputContext setup(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("setup"));
    if (!setup.isCreated() || !setup.focusIn())
        return false;
    // Counting down leaves the first method active: with keyboard-us and pinyin, pinyin is
    // selected and then keyboard-us. The context must have the focus by now, or the selection
    // would not apply to it.
    for (qsizetype index = inputMethods_.size() - 1; index >= 0; --index) {
        if (!setup.select(inputMethods_[index], startMs))
            return false;
    }
    return setup.destroy();
}

// Leaves daemon_ null, so a later waitUntilRunning() gives false at once.
void Fcitx5Daemon::stop() {
    daemon_.reset();
}

Fcitx5InputContext::Fcitx5InputContext(const QString& busAddress, const QString& program)
    : connectionName_(uniqueConnectionName("context")) {
    // Both the structure and its list must be registered before the call, or Qt cannot marshal the
    // argument.
    qDBusRegisterMetaType<ContextProperty>();
    qDBusRegisterMetaType<QList<ContextProperty>>();
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/org/freedesktop/portal/inputmethod"),
        QStringLiteral("org.fcitx.Fcitx.InputMethod1"), QStringLiteral("CreateInputContext"));
    message << QVariant::fromValue(QList<ContextProperty>{{QStringLiteral("program"), program}});
    const QDBusMessage reply = bus.call(message);
    // An error, a time-out or a reply without arguments leaves path_ empty: no context was
    // created.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        path_ = reply.arguments().constFirst().value<QDBusObjectPath>().path();
}

Fcitx5InputContext::~Fcitx5InputContext() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool Fcitx5InputContext::callContext(const QString& method, const QVariantList& arguments,
                                     int timeoutMs) const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), path_, QStringLiteral("org.fcitx.Fcitx.InputContext1"), method);
    message.setArguments(arguments);
    // Looks up the connection the constructor opened, by name. An error reply and a time-out both
    // come back as an error message, hence false.
    return QDBusConnection(connectionName_).call(message, QDBus::Block, timeoutMs).type() ==
           QDBusMessage::ReplyMessage;
}

bool Fcitx5InputContext::focusIn() const {
    return callContext(QStringLiteral("FocusIn"));
}

bool Fcitx5InputContext::focusOut() const {
    return callContext(QStringLiteral("FocusOut"));
}

bool Fcitx5InputContext::select(const QString& name, int timeoutMs) const {
    // The controller selects for the context that has the focus, and answers once the input method is
    // active, its addon loaded.
    const QDBusConnection bus(connectionName_);
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
        QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("SetCurrentIM"));
    message << name;
    if (bus.call(message, QDBus::Block, timeoutMs).type() != QDBusMessage::ReplyMessage)
        return false;
    // A reply to SetCurrentIM does not tell which method is active, so the controller is asked and
    // its answer compared with the name. Each of the two calls has the whole time-out, so this can
    // block for twice timeoutMs.
    const QDBusMessage current =
        bus.call(QDBusMessage::createMethodCall(
                     QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
                     QStringLiteral("org.fcitx.Fcitx.Controller1"), QStringLiteral("CurrentInputMethod")),
                 QDBus::Block, timeoutMs);
    return current.type() == QDBusMessage::ReplyMessage && current.arguments().value(0).toString() == name;
}

bool Fcitx5InputContext::destroy() const {
    return callContext(QStringLiteral("DestroyIC"));
}

namespace {

// A program that starts IBus's dconf configuration service two seconds late.
QString lateDconfConfiguration() {
    // The shell is replaced through exec, so the service runs in the very process IBus started.
    // The script is flushed and closed on return, before anything runs it; a failure gives an
    // empty path.
    const QString path = QDir::homePath() + QStringLiteral("/ibus-late-dconf");
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write("#!/bin/sh\nsleep 2\nexec /usr/libexec/ibus-dconf \"$@\"\n") < 0 ||
        !script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    return path;
}

} // namespace

// Does all its waiting here: the daemon's address, then its configuration service, then the
// engines. running_ becomes true only if every step succeeds.
IBusTestDaemon::IBusTestDaemon(const QStringList& engines, Configuration configuration) {
    QString configurationService = QStringLiteral("/usr/libexec/ibus-memconf");
    if (configuration == Configuration::keptStartingLate) {
        // Started ahead of the IBus daemon, so that the dconf configuration service finds its
        // writer running.
        databaseWriter_ =
            std::make_unique<BackgroundProgram>(QStringLiteral("/usr/libexec/dconf-service"), QStringList{});
        configurationService = lateDconfConfiguration();
    }
    daemon_ = std::make_unique<BackgroundProgram>(
        QStringLiteral("ibus-daemon"),
        QStringList{QStringLiteral("--panel=disable"), QStringLiteral("--emoji-extension=disable"),
                    QStringLiteral("--config=") + configurationService});
    std::optional<IBusDaemon> daemon;
    if (!daemon_->isStarted() ||
        !QTest::qWaitFor([&] { return (daemon = runningIBusDaemon()).has_value(); }, startMs))
        return;
    const QString name = uniqueConnectionName("ibus");
    {
        // The inner scope ends this object before disconnectFromBus() below: Qt keeps a connection
        // open while an object still refers to it.
        const QDBusConnection bus = QDBusConnection::connectToBus(daemon->address, name);
        const QString configService = QStringLiteral("org.freedesktop.IBus.Config");
        if (QTest::qWaitFor([&] { return hasOwner(bus, configService); }, startMs)) {
            QDBusMessage message =
                QDBusMessage::createMethodCall(configService, QStringLiteral("/org/freedesktop/IBus/Config"),
                                               configService, QStringLiteral("SetValue"));
            // SetValue takes its third argument as a variant; without the QDBusVariant the list
            // would go out as a plain array of strings and not match the method's signature.
            message << QStringLiteral("general") << QStringLiteral("preload-engines")
                    << QVariant::fromValue(QDBusVariant(engines));
            running_ = bus.call(message).type() == QDBusMessage::ReplyMessage;
        }
        // Each engine's program is started now, the first engine's last, as in a session where the engines
        // have been used: the first selection of an engine waits for IBus to start its program, which on a
        // busy machine takes longer than a program that selects should wait.
        for (qsizetype index = engines.size() - 1; running_ && index >= 0; --index) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.IBus"), QStringLiteral("/org/freedesktop/IBus"),
                QStringLiteral("org.freedesktop.IBus"), QStringLiteral("SetGlobalEngine"));
            message << engines[index];
            // The first selection that fails ends the loop and leaves running_ false. When all
            // succeed, the first engine is the one left selected.
            running_ = bus.call(message, QDBus::Block, startMs).type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

IBusTestDaemon::~IBusTestDaemon() = default;

// Ends only the IBus daemon; a dconf writer started by the constructor keeps running until
// destruction.
void IBusTestDaemon::stop() {
    daemon_.reset();
    running_ = false;
}

// Tells whether the tool succeeded. It neither waits for the new daemon to answer nor changes
// running_.
bool IBusTestDaemon::restart() {
    return runFrameworkTool(QStringLiteral("ibus"), {QStringLiteral("restart")}).has_value();
}

// Answers method calls by member name alone, whatever their path, interface or arguments, and
// gives the same answer each time.
class ScriptedBusService::Object final : public QDBusVirtualObject {
public:
    explicit Object(Answers answers)
        : answers_(std::move(answers)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const auto answer = answers_.constFind(message.member());
        // A method missing from the table gets an UnknownMethod error at once, so the caller does
        // not wait for its time-out. Returning true tells Qt that the message has been answered.
        connection.send(answer == answers_.cend()
                            ? message.createErrorReply(QDBusError::UnknownMethod, message.member())
                            : message.createReply(*answer));
        return true;
    }

private:
    const Answers answers_;
};

ScriptedBusService::ScriptedBusService(const QString& busAddress, const QString& name, Answers answers)
    : connectionName_(uniqueConnectionName("scripted"))
    , object_(std::make_unique<Object>(std::move(answers))) {
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, connectionName_);
    // SubPath brings calls to every path below the root to the one object. The name is claimed
    // second, and only if the object is registered, so whoever sees the name also finds the
    // object.
    registered_ = bus.registerVirtualObject(QStringLiteral("/"), object_.get(), QDBusConnection::SubPath) &&
                  bus.registerService(name);
    // Registered first: the bus library gives the object a child of its own on this thread.
    object_->moveToThread(&thread_);
    // The object answers on a thread of its own, because the test's thread may itself be blocked
    // in a call to this service and could not process the message.
    thread_.start();
}

// Disconnecting first stops new calls; the thread must then have finished before the members go,
// as a QThread destroyed while running ends the program.
ScriptedBusService::~ScriptedBusService() {
    QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
}

// Builds an answer of type a(ss) from the pairs, using ContextProperty as a general structure of
// two strings.
QVariant ScriptedBusService::textPairs(const QList<std::pair<QString, QString>>& pairs) {
    qDBusRegisterMetaType<ContextProperty>();
    qDBusRegisterMetaType<QList<ContextProperty>>();
    QList<ContextProperty> structures;
    for (const auto& [first, second] : pairs)
        structures.append({first, second});
    return QVariant::fromValue(structures);
}

std::optional<QString> runFrameworkTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that does not start, runs past the limit, crashes or exits with another code than
    // 0 gives no value. The exit code means something only after a normal exit, so that is checked
    // first. Empty output is still a value, which restart() relies on.
    if (!process.waitForFinished(startMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace velto::test
