#include "platform/linux/input_methods/ibus_input_sources.h"

#include "platform/linux/input_methods/dbus_signal_relay.h"
#include "platform/linux/input_methods/framework_layouts.h"
#include "platform/linux/input_methods/input_sources_logging.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <libintl.h>

namespace velto {
namespace {

const QString ibusService = QStringLiteral("org.freedesktop.IBus");
const QString ibusPath = QStringLiteral("/org/freedesktop/IBus");
const QString configService = QStringLiteral("org.freedesktop.IBus.Config");
const QString configPath = QStringLiteral("/org/freedesktop/IBus/Config");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
// A hung daemon must not hold the program's main thread for long. A selection, which nothing waits for, has
// a longer deadline: the first selection of an engine waits for the daemon to start its program, which takes
// a second or more.
constexpr int ibusCallTimeoutMs = 1000;
constexpr int selectTimeoutMs = 5000;

// The fields of an engine's description as the daemon sends it: a structure whose first field names its
// type ("IBusEngineDesc") and whose second holds attachments, followed by the description's own fields.
struct EngineDescription {
    QString name;
    QString longName;
    QString layout;
    QString layoutVariant;
    QString layoutOptions;
    QString textDomain;
};

EngineDescription engineDescription(const QVariant& value) {
    // The description arrives wrapped in a variant, and a property's value in one more.
    QVariant inner = value;
    for (;;) {
        if (inner.userType() == qMetaTypeId<QDBusVariant>()) {
            inner = inner.value<QDBusVariant>().variant();
        } else if (inner.userType() == qMetaTypeId<QDBusArgument>() &&
                   inner.value<QDBusArgument>().currentType() == QDBusArgument::VariantType) {
            QDBusVariant unwrapped;
            inner.value<QDBusArgument>() >> unwrapped;
            inner = unwrapped.variant();
        } else {
            break;
        }
    }
    const QDBusArgument structure = inner.value<QDBusArgument>();
    if (structure.currentType() != QDBusArgument::StructureType)
        return {};
    QVariantList fields;
    structure.beginStructure();
    while (!structure.atEnd())
        fields << structure.asVariant();
    structure.endStructure();
    const auto text = [&](qsizetype index) { return fields.value(index).toString(); };
    // type, attachments, name, long name, description, language, licence, author, icon, layout, rank,
    // hot keys, symbol, setup, layout variant, layout option, version, text domain, ...
    return {text(2), text(3), text(9), text(14), text(15), text(17)};
}

// The name the user reads: the long name in the user's language, from the engine's message catalogue; the
// keyboard engines' names are those of the keyboard layouts' catalogue.
QString localisedName(const EngineDescription& engine) {
    QByteArray domain = engine.textDomain.toUtf8();
    if (domain.isEmpty() && engine.name.startsWith(QLatin1String("xkb:")))
        domain = "xkeyboard-config";
    if (domain.isEmpty() || engine.longName.isEmpty())
        return engine.longName;
    const QByteArray text = engine.longName.toUtf8();
    return QString::fromUtf8(dgettext(domain.constData(), text.constData()));
}

QString machineId() {
    for (const QString& path :
         {QStringLiteral("/var/lib/dbus/machine-id"), QStringLiteral("/etc/machine-id")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readAll().trimmed());
    }
    return QStringLiteral("machine-id");
}

QDBusMessage globalEngineQuery() {
    QDBusMessage query =
        QDBusMessage::createMethodCall(ibusService, ibusPath, propertiesInterface, QStringLiteral("Get"));
    query.setArguments({ibusService, QStringLiteral("GlobalEngine")});
    return query;
}

std::optional<QString> globalEngineIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const EngineDescription engine = engineDescription(reply.arguments().constFirst());
    if (engine.name.isEmpty())
        return std::nullopt;
    return IBusInputSources::idPrefix + engine.name;
}

// The layout an engine types with, as IBus's own tool applies it: "default" (or none) is the session's own
// layout, and "default" options add none.
FrameworkLayout typingLayout(const EngineDescription& engine) {
    const auto given = [](const QString& value) {
        return value == QLatin1String("default") ? QString() : value;
    };
    const QString layout = given(engine.layout);
    return {layout, layout.isEmpty() ? QString() : given(engine.layoutVariant), given(engine.layoutOptions)};
}

bool processLives(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

QString ibusAddressFile() {
    const QString explicitFile = qEnvironmentVariable("IBUS_ADDRESS_FILE");
    if (!explicitFile.isEmpty())
        return explicitFile;
    QString host = QStringLiteral("unix");
    QString number;
    if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY"); !wayland.isEmpty()) {
        number = wayland;
    } else {
        // "[host]:number[.screen]"
        const QString display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.indexOf(u':');
        if (colon < 0)
            return {};
        if (colon > 0)
            host = display.left(colon);
        number = display.mid(colon + 1).section(u'.', 0, 0);
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return folder + QStringLiteral("/ibus/bus/") + machineId() + u'-' + host + u'-' + number;
}

std::optional<IBusDaemon> runningIBusDaemon() {
    if (const QString address = qEnvironmentVariable("IBUS_ADDRESS"); !address.isEmpty())
        return IBusDaemon{address, 0};
    const QString path = ibusAddressFile();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    IBusDaemon daemon;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("IBUS_ADDRESS="))
            daemon.address = QString::fromUtf8(line.mid(13).trimmed());
        else if (line.startsWith("IBUS_DAEMON_PID="))
            daemon.pid = static_cast<pid_t>(line.mid(16).trimmed().toLong());
    }
    // The file outlives a daemon that was killed.
    if (daemon.address.isEmpty() || !processLives(daemon.pid))
        return std::nullopt;
    return daemon;
}

IBusInputSources::IBusInputSources(const QString& address, FrameworkLayoutLoader loadLayout)
    : address_(address)
    , loadLayout_(std::move(loadLayout))
    , connectionName_([] {
        static QAtomicInt connections;
        return QStringLiteral("velto-ibus-%1").arg(connections.fetchAndAddRelaxed(1));
    }())
    , bus_(QDBusConnection::connectToBus(address, connectionName_))
    , calls_(bus_, globalEngineQuery())
    // Its keyboard layouts are the engines of the xkb component.
    , current_(calls_, globalEngineQuery(), QStringLiteral("v"), globalEngineIn,
               idPrefix + QStringLiteral("xkb:"))
    , engineChanged_(std::make_unique<DBusSignalRelay>([this](const QDBusMessage& signal) {
        // The notice names the engine now current.
        const QString engine = signal.arguments().value(0).toString();
        current_.set(engine.isEmpty() ? std::nullopt : std::optional(idPrefix + engine));
        changed_.notify();
    }))
    , busClosed_(std::make_unique<DBusSignalRelay>([this](const QDBusMessage&) { disconnected_.notify(); })) {
    if (!bus_.isConnected())
        return;
    bus_.connect(ibusService, ibusPath, ibusService, QStringLiteral("GlobalEngineChanged"),
                 engineChanged_.get(), SLOT(relay(QDBusMessage)));
    bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                 QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
                 busClosed_.get(), SLOT(relay(QDBusMessage)));
    current_.readAgain();
    // The configuration service says that it has come by taking its name on the daemon's bus.
    const auto listable = [this] {
        if (std::exchange(canList_, true))
            return;
        startBound_->stop();
        canListNow_.notify();
    };
    startBound_ = std::make_unique<QTimer>();
    startBound_->setSingleShot(true);
    QObject::connect(startBound_.get(), &QTimer::timeout, listable);
    configCame_ = std::make_unique<DBusSignalRelay>([listable](const QDBusMessage& signal) {
        // Its name, its old owner, its new one.
        if (!signal.arguments().value(2).toString().isEmpty())
            listable();
    });
    bus_.connect(busService, busPath, busService, QStringLiteral("NameOwnerChanged"), {configService}, QString(),
                 configCame_.get(), SLOT(relay(QDBusMessage)));
    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("NameHasOwner"));
    hasOwner.setArguments({configService});
    const QDBusMessage owned = calls_.call(hasOwner, ibusCallTimeoutMs, QStringLiteral("b"));
    if (owned.type() == QDBusMessage::ReplyMessage && !owned.arguments().constFirst().toBool())
        startBound_->start(startBoundMs);
    else
        canList_ = true;
}

Subscription IBusInputSources::onCanList(std::function<void()> handler) {
    return canListNow_.add(std::move(handler));
}

IBusInputSources::~IBusInputSources() {
    QDBusConnection::disconnectFromBus(connectionName_);
}

Subscription IBusInputSources::onDisconnected(std::function<void()> handler) {
    return disconnected_.add(std::move(handler));
}

QDBusMessage IBusInputSources::call(const QString& service, const QString& path, const QString& interface,
                                    const QString& method, const QString& signature,
                                    const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return calls_.call(message, ibusCallTimeoutMs, signature);
}

QStringList IBusInputSources::enabledEngineNames() {
    // The engines the user enabled are kept in IBus's configuration; without one, the engine in use is the
    // one there is.
    const QDBusMessage reply = call(configService, configPath, QStringLiteral("org.freedesktop.IBus.Config"),
                                    QStringLiteral("GetValue"), QStringLiteral("v"),
                                    {QStringLiteral("general"), QStringLiteral("preload-engines")});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QStringList names =
            reply.arguments().constFirst().value<QDBusVariant>().variant().toStringList();
        if (!names.isEmpty())
            return names;
    }
    if (const std::optional<QString> current = currentSourceId())
        return {current->mid(idPrefix.size())};
    return {};
}

std::vector<InputSource> IBusInputSources::enabledSources() {
    const QStringList names = enabledEngineNames();
    if (names.isEmpty())
        return {};
    const QDBusMessage reply = call(ibusService, ibusPath, ibusService, QStringLiteral("GetEnginesByNames"),
                                    QStringLiteral("av"), {names});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument array = reply.arguments().constFirst().value<QDBusArgument>();
    std::vector<InputSource> sources;
    std::vector<FrameworkLayout> layouts;
    array.beginArray();
    while (!array.atEnd()) {
        const EngineDescription engine = engineDescription(array.asVariant());
        if (engine.name.isEmpty())
            continue;
        InputSource source;
        source.id = idPrefix + engine.name;
        source.name = localisedName(engine);
        sources.push_back(std::move(source));
        // Only the keyboard engines are the layout they name; an input method merely types with one.
        layouts.push_back(engine.name.startsWith(QLatin1String("xkb:")) ? typingLayout(engine)
                                                                        : FrameworkLayout{});
    }
    array.endArray();
    addLayoutAliases(sources, layouts);
    return sources;
}

void IBusInputSources::select(const InputSource& source, SelectionDone done) {
    if (!source.id.startsWith(idPrefix)) {
        done(SelectionResult::failed);
        return;
    }
    selection_.begin(std::move(done));
    QDBusMessage setEngine =
        QDBusMessage::createMethodCall(ibusService, ibusPath, ibusService, QStringLiteral("SetGlobalEngine"));
    setEngine.setArguments({source.id.mid(idPrefix.size())});
    selection_.await({calls_.asyncCall(setEngine, selectTimeoutMs)},
                     [this, id = source.id, setEngine](const QList<QDBusPendingCall>& calls) {
                         // The daemon answers nothing once the engine is global.
                         if (calls_.checked(setEngine, calls.constFirst().reply(), QString()).type() !=
                             QDBusMessage::ReplyMessage) {
                             selection_.end(SelectionResult::failed);
                             return;
                         }
                         readSelectedEngine(id);
                     });
}

void IBusInputSources::readSelectedEngine(const QString& id) {
    // Asked once the daemon has taken the engine, which it answers only after the engine's program has
    // started, while it answers other calls meanwhile: the engine it reports, with the layout to type in, is
    // then the one the selection made, or a later one's.
    const QDBusMessage readEngine = globalEngineQuery();
    selection_.await({calls_.asyncCall(readEngine, selectTimeoutMs)}, [this, id, readEngine](
                                                                          const QList<QDBusPendingCall>&
                                                                              calls) {
        const QDBusMessage engine =
            calls_.checked(readEngine, calls.constFirst().reply(), QStringLiteral("v"));
        current_.answered(engine);
        if (globalEngineIn(engine) != id) {
            selection_.end(SelectionResult::failed);
            return;
        }
        // The daemon changes no keymap: its engine types through the keys of the keymap
        // there is. The engine's layout is applied as IBus's own tool and panel do, and the
        // switch counts once the keys type in it.
        if (loadLayout_ && !loadLayout_(typingLayout(engineDescription(engine.arguments().constFirst())))) {
            qCWarning(lcInputSources).noquote()
                << QStringLiteral("The keyboard layout of the IBus engine %1 could not be loaded").arg(id);
            selection_.end(SelectionResult::failed);
            return;
        }
        selection_.end(SelectionResult::selected);
    });
}

std::optional<QString> IBusInputSources::currentSourceId() {
    const QDBusMessage reply = calls_.call(globalEngineQuery(), ibusCallTimeoutMs, QStringLiteral("v"));
    current_.answered(reply);
    return globalEngineIn(reply);
}

bool IBusInputSources::currentSourceComposes() {
    return current_.composes();
}

Subscription IBusInputSources::onCurrentSourceChanged(std::function<void()> handler) {
    return changed_.add(std::move(handler));
}

} // namespace velto
