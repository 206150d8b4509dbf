#include "platform/linux/input_methods/served_input_sources.h"

#include "platform/linux/input_methods/fcitx5_input_sources.h"
#include "platform/linux/input_methods/ibus_input_sources.h"
#include "platform/linux/input_methods/input_sources_logging.h"

#include <QDBusServiceWatcher>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>

namespace velto {

Q_LOGGING_CATEGORY(lcInputSources, "velto.platform.input_sources", QtWarningMsg)

namespace {

// Whether `candidate` is what `source` names: the same id, or an id or alias in common.
bool namesTheSame(const InputSource& candidate, const InputSource& source) {
    QStringList names = source.aliases;
    names << source.id;
    return names.contains(candidate.id) ||
           std::any_of(candidate.aliases.begin(), candidate.aliases.end(),
                       [&](const QString& alias) { return names.contains(alias); });
}

} // namespace

std::optional<QDBusConnection> runningSessionBus() {
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtimeFolder.isEmpty() || !QFileInfo::exists(runtimeFolder + QStringLiteral("/bus")))
            return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

ServedInputSources::ServedInputSources(std::unique_ptr<InputSources> layouts,
                                       std::optional<QDBusConnection> sessionBus, Follow follow,
                                       FrameworkLayoutLoader loadLayout)
    : layouts_(std::move(layouts))
    , loadLayout_(std::move(loadLayout))
    , follow_(follow)
    , heldBound_(std::make_unique<QTimer>()) {
    heldBound_->setSingleShot(true);
    QObject::connect(heldBound_.get(), &QTimer::timeout, [this] { resumeHeldSelection(); });
    if (sessionBus)
        fcitx5_ = std::make_unique<Fcitx5InputSources>(*sessionBus);
    if (follow == Follow::frameworks) {
        if (sessionBus) {
            fcitx5Watcher_ = std::make_unique<QDBusServiceWatcher>(
                Fcitx5InputSources::busName(), *sessionBus,
                QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(fcitx5Watcher_.get(), &QDBusServiceWatcher::serviceRegistered,
                             [this] { choose(); });
            QObject::connect(fcitx5Watcher_.get(), &QDBusServiceWatcher::serviceUnregistered,
                             [this] { choose(); });
        }
        ibusWatcher_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(ibusWatcher_.get(), &QFileSystemWatcher::directoryChanged, [this] {
            watchIBusAddressFile();
            choose();
        });
        QObject::connect(ibusWatcher_.get(), &QFileSystemWatcher::fileChanged, [this] {
            watchIBusAddressFile();
            choose();
        });
        watchIBusAddressFile();
    }
    choose();
}

ServedInputSources::~ServedInputSources() = default;

void ServedInputSources::watchIBusAddressFile() {
    // The file and its folders may not exist yet: the deepest folder that does is watched until they do.
    const QString file = ibusAddressFile();
    if (file.isEmpty())
        return;
    QString folder = QFileInfo(file).path();
    while (!QFileInfo(folder).isDir() && folder != QDir::rootPath() && !folder.isEmpty())
        folder = QFileInfo(folder).path();
    QStringList wanted{folder};
    if (QFileInfo::exists(file))
        wanted << file;
    const QStringList watched = ibusWatcher_->files() + ibusWatcher_->directories();
    for (const QString& path : wanted) {
        if (!watched.contains(path))
            ibusWatcher_->addPath(path);
    }
}

InputSources* ServedInputSources::chooseIBus() {
    ibusStarting_ = false;
    const std::optional<IBusDaemon> daemon = runningIBusDaemon();
    if (!daemon) {
        startingCanList_.reset();
        startingIBus_.reset();
        ibusClosed_.reset();
        ibus_.reset();
        return nullptr;
    }
    if (ibus_ && ibus_->isConnected() && ibus_->address() == daemon->address)
        return ibus_.get();
    // Chosen again once the current call has returned: the closed bus, or the notice of the daemon's
    // configuration service, is still sending its notice.
    const auto chooseLater = [this] { QTimer::singleShot(0, &deferred_, [this] { choose(); }); };
    if (!startingIBus_ || !startingIBus_->isConnected() || startingIBus_->address() != daemon->address) {
        startingCanList_.reset();
        startingIBus_ = std::make_unique<IBusInputSources>(daemon->address, loadLayout_);
        if (startingIBus_->isConnected())
            startingCanList_ = startingIBus_->onCanList(chooseLater);
        else
            startingIBus_.reset();
    }
    // A program that chooses once takes the daemon as it finds it.
    if (startingIBus_ && (startingIBus_->canList() || follow_ == Follow::once)) {
        startingCanList_.reset();
        ibusClosed_.reset();
        ibus_ = std::move(startingIBus_);
        if (ibusWatcher_)
            ibusClosed_ = ibus_->onDisconnected(chooseLater);
        return ibus_.get();
    }
    // The daemon's process lives: it restarts (its address file is written again once its bus takes
    // connections) or its configuration service starts.
    ibusStarting_ = follow_ == Follow::frameworks;
    return nullptr;
}

void ServedInputSources::choose() {
    InputSources* next = nullptr;
    if (fcitx5_ && fcitx5_->isRunning())
        next = fcitx5_.get();
    // The IBus connection is kept only while IBus serves or could.
    InputSources* ibus = chooseIBus();
    if (!next)
        next = ibus;
    // What served goes on serving while IBus starts.
    if (!next && ibusStarting_ && serving_)
        return;
    if (!next)
        next = layouts_.get();
    if (next == serving_)
        return;
    const bool first = serving_ == nullptr;
    servingChanged_.reset();
    servingSourcesChanged_.reset();
    serving_ = next;
    qCInfo(lcInputSources) << "Input sources served by" << serving_->serviceName();
    if (first)
        return;
    if (!changed_.isEmpty())
        servingChanged_ = serving_->onCurrentSourceChanged([this] { changed_.notify(); });
    if (!sourcesChanged_.isEmpty())
        servingSourcesChanged_ = serving_->onSourcesChanged([this] { sourcesChanged_.notify(); });
    sourcesChanged_.notify();
    changed_.notify();
    resumeHeldSelection();
}

void ServedInputSources::resumeHeldSelection() {
    heldBound_->stop();
    if (const std::function<void()> held = std::exchange(heldSelection_, nullptr))
        held();
}

std::vector<InputSource> ServedInputSources::enabledSources() {
    return serving_->enabledSources();
}

bool ServedInputSources::isServedSource(const InputSource& source) const {
    // Each system's ids carry its own prefix; the XKB groups' are those of neither framework.
    const auto hasPrefix = [&](QLatin1StringView prefix) { return source.id.startsWith(prefix); };
    if (serving_ == fcitx5_.get())
        return hasPrefix(Fcitx5InputSources::idPrefix);
    if (serving_ == ibus_.get())
        return hasPrefix(IBusInputSources::idPrefix);
    return !hasPrefix(Fcitx5InputSources::idPrefix) && !hasPrefix(IBusInputSources::idPrefix);
}

void ServedInputSources::selectServed(const InputSource& source, SelectionDone done) {
    if (isServedSource(source)) {
        serving_->select(source, std::move(done));
        return;
    }
    const std::vector<InputSource> served = serving_->enabledSources();
    const auto same = std::find_if(served.begin(), served.end(), [&](const InputSource& candidate) {
        return namesTheSame(candidate, source);
    });
    if (same == served.end()) {
        done(SelectionResult::failed);
        return;
    }
    serving_->select(*same, std::move(done));
}

void ServedInputSources::select(const InputSource& source, SelectionDone done) {
    // The answer to an earlier selection counts no more, also where another system took that one.
    selections_.invalidate();
    resumeHeldSelection();
    // The notice of a framework that started or exited may still be on its way: a source of another system,
    // or a framework that refuses, has the choice made again before the answer is given.
    if (!isServedSource(source))
        choose();
    InputSources* const asked = serving_;
    selectServed(source, [this, source, asked, current = selections_.ticket(),
                          done = std::move(done)](SelectionResult result) mutable {
        if (!current.valid()) {
            done(SelectionResult::overtaken);
            return;
        }
        if (result != SelectionResult::failed || asked == layouts_.get()) {
            done(result);
            return;
        }
        // Chosen again once the refusing framework's call has returned: choosing may end its connection.
        QTimer::singleShot(0, &deferred_, [this, source, asked, current, done = std::move(done)]() mutable {
            selectAgain(source, asked, current, std::move(done), false);
        });
    });
}

// After `refused` refused the selection: it goes to the system that serves once the choice is made again.
// While IBus starts in the place of the one that refused, it waits until another system serves, within
// IBus's start bound.
void ServedInputSources::selectAgain(const InputSource& source, InputSources* refused,
                                     CallbackGuard::Ticket current, SelectionDone done, bool held) {
    if (!current.valid()) {
        done(SelectionResult::overtaken);
        return;
    }
    choose();
    if (serving_ != refused) {
        selectServed(source, std::move(done));
        return;
    }
    if (held || !ibusStarting_) {
        done(SelectionResult::failed);
        return;
    }
    heldSelection_ = [this, source, refused, current, done = std::move(done)]() mutable {
        selectAgain(source, refused, current, std::move(done), true);
    };
    heldBound_->start(IBusInputSources::startBoundMs);
}

std::optional<QString> ServedInputSources::currentSourceId() {
    return serving_->currentSourceId();
}

bool ServedInputSources::currentSourceComposes() {
    return serving_->currentSourceComposes();
}

void ServedInputSources::readCurrentSourceComposes(std::function<void(bool composes)> answer) {
    serving_->readCurrentSourceComposes(std::move(answer));
}

Subscription ServedInputSources::onCurrentSourceChanged(std::function<void()> handler) {
    if (!servingChanged_)
        servingChanged_ = serving_->onCurrentSourceChanged([this] { changed_.notify(); });
    return changed_.add(std::move(handler));
}

Subscription ServedInputSources::onSourcesChanged(std::function<void()> handler) {
    if (!servingSourcesChanged_)
        servingSourcesChanged_ = serving_->onSourcesChanged([this] { sourcesChanged_.notify(); });
    return sourcesChanged_.add(std::move(handler));
}

QString ServedInputSources::serviceName() {
    return serving_->serviceName();
}

QString ServedInputSources::nameIn(const InputSource& source, const QLocale& language) {
    return serving_->nameIn(source, language);
}

} // namespace velto
