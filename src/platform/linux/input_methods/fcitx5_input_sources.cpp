#include "platform/linux/input_methods/fcitx5_input_sources.h"

#include "platform/linux/input_methods/framework_layouts.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace velto {
namespace {

const QString controllerPath = QStringLiteral("/controller");
const QString controllerInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
// A hung fcitx5 must not hold the program's main thread for long: a call that waits has a short deadline.
constexpr int callTimeoutMs = 1000;
// Nothing waits for the calls sent without waiting: their deadline only says when a fcitx5 that does not
// answer is reported, and is as long as IBus's for a selection, so that the late answer of a busy fcitx5
// still counts.
constexpr int sendTimeoutMs = 5000;
// A window's toolkit tells fcitx5 of its focus a moment after the window got it. The contexts that have the
// focus are looked at first this soon after a selection, then each time after as long again as has passed,
// up to the limit, so that a prompt toolkit is seen at once and a slow one within twice its delay; a context
// that takes the focus later than the limit is no longer the one the selection was for.
constexpr int settleFirstMs = 10;
constexpr int settleLimitMs = 3000;

std::optional<QString> inputMethodId(const QString& inputMethod) {
    return inputMethod.isEmpty() ? std::nullopt : std::optional(Fcitx5InputSources::idPrefix + inputMethod);
}

std::optional<QString> inputMethodIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return inputMethodId(reply.arguments().constFirst().toString());
}

// The first text of each structure in an array of structures that begin with two texts (the caller has
// checked the answer's type), and the second where `second` is given.
QStringList firstFields(const QVariant& value, QHash<QString, QString>* second = nullptr) {
    QStringList firsts;
    const QDBusArgument array = value.value<QDBusArgument>();
    if (array.currentType() != QDBusArgument::ArrayType)
        return firsts;
    array.beginArray();
    while (!array.atEnd()) {
        array.beginStructure();
        QString first;
        QString next;
        array >> first >> next;
        while (!array.atEnd())
            static_cast<void>(array.asVariant());
        array.endStructure();
        firsts << first;
        if (second)
            second->insert(first, next);
    }
    array.endArray();
    return firsts;
}

// The input contexts that have the focus in fcitx5's debug listing, whose lines read
// "IC [<identifier>] program:<name> frontend:<name> focus:<0 or 1>".
QStringList focusedIn(const QString& debugInfo) {
    static const QRegularExpression focused(QStringLiteral(R"(\bIC \[([^\]\s]+)\][^\n]*\bfocus:1\b)"));
    QStringList identifiers;
    for (QRegularExpressionMatchIterator match = focused.globalMatch(debugInfo); match.hasNext();)
        identifiers << match.next().captured(1);
    return identifiers;
}

} // namespace

Fcitx5InputSources::Fcitx5InputSources(QDBusConnection bus)
    : bus_(std::move(bus))
    , calls_(bus_, message(QStringLiteral("CurrentInputMethod")))
    // Its keyboard layouts are the input methods of the keyboard addon.
    , current_(calls_, message(QStringLiteral("CurrentInputMethod")), QStringLiteral("s"), inputMethodIn,
               idPrefix + QStringLiteral("keyboard-")) {
    settle_.setSingleShot(true);
    QObject::connect(&settle_, &QTimer::timeout, [this] { settle(); });
}

Fcitx5InputSources::~Fcitx5InputSources() = default;

QString Fcitx5InputSources::busName() {
    return QStringLiteral("org.fcitx.Fcitx5");
}

bool Fcitx5InputSources::isRunning() const {
    const QDBusConnectionInterface* bus = bus_.isConnected() ? bus_.interface() : nullptr;
    return bus && bus->isServiceRegistered(busName()).value();
}

QDBusMessage Fcitx5InputSources::message(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(busName(), controllerPath, controllerInterface, method);
    message.setArguments(arguments);
    // A bus that could start fcitx5 on demand must not: a call asks the fcitx5 that runs, or nobody.
    message.setAutoStartService(false);
    return message;
}

QDBusMessage Fcitx5InputSources::call(const QString& method, const QString& signature,
                                      const QVariantList& arguments) {
    return calls_.call(message(method, arguments), callTimeoutMs, signature);
}

std::vector<InputSource> Fcitx5InputSources::enabledSources() {
    const QDBusMessage group = call(QStringLiteral("CurrentInputMethodGroup"), QStringLiteral("s"));
    if (group.type() != QDBusMessage::ReplyMessage || group.arguments().isEmpty())
        return {};
    const QDBusMessage info = call(QStringLiteral("InputMethodGroupInfo"), QStringLiteral("sa(ss)"),
                                   {group.arguments().constFirst().toString()});
    if (info.type() != QDBusMessage::ReplyMessage || info.arguments().size() < 2)
        return {};
    const QStringList names = firstFields(info.arguments().at(1));

    QHash<QString, QString> localised;
    const QDBusMessage available =
        call(QStringLiteral("AvailableInputMethods"), QStringLiteral("a(ssssssb)"));
    if (available.type() == QDBusMessage::ReplyMessage && !available.arguments().isEmpty())
        firstFields(available.arguments().constFirst(), &localised);

    std::vector<InputSource> sources;
    std::vector<FrameworkLayout> layouts;
    for (const QString& name : names) {
        InputSource source;
        source.id = idPrefix + name;
        source.name = localised.value(name, name);
        sources.push_back(std::move(source));
        layouts.push_back(fcitx5KeyboardLayout(name));
    }
    addLayoutAliases(sources, layouts);
    return sources;
}

void Fcitx5InputSources::select(const InputSource& source, SelectionDone done) {
    if (!source.id.startsWith(idPrefix)) {
        done(SelectionResult::failed);
        return;
    }
    // A look at the contexts for an earlier selection is of no more use.
    stopSettling();
    selection_.begin(std::move(done));
    const QString name = source.id.mid(idPrefix.size());
    // Sent together rather than each after the last one's answer: fcitx5 takes a connection's calls in the
    // order they come, so it lists the contexts before the selection and reports its input method after it,
    // and a selection asked for later is made later, whenever fcitx5 answers.
    selection_.await({send(QStringLiteral("DebugInfo")), send(QStringLiteral("SetCurrentIM"), {name}),
                      send(QStringLiteral("CurrentInputMethod"))},
                     [this, name](const QList<QDBusPendingCall>& calls) { answered(name, calls); });
}

void Fcitx5InputSources::answered(const QString& name, const QList<QDBusPendingCall>& calls) {
    const QDBusPendingReply<QString> before = calls.at(0);
    const QDBusPendingReply<QString> after = calls.at(2);
    if (calls.at(1).isError() || !after.isValid()) {
        selection_.end(SelectionResult::failed);
        return;
    }
    current_.set(inputMethodId(after.value()));
    // The contexts that had the focus before the selection: a context that takes it in between counts as
    // another one and gets the input method again, which it may have already.
    const std::optional<QStringList> focused =
        before.isValid() ? std::optional(focusedIn(before.value())) : std::nullopt;
    if (after.value() == name) {
        if (focused)
            startSettling(name, *focused);
        selection_.end(SelectionResult::selected);
        changed_.notify();
        return;
    }
    // fcitx5 reports another input method: one that is not in its current group is ignored, and a
    // selection reaches the context that had the focus last, or none when none ever had it, while a context
    // that took the focus in between reports its own. The first other context that takes the focus gets the
    // input method, and its answer tells how the selection ended.
    if (!focused) {
        selection_.end(SelectionResult::failed);
        return;
    }
    startSettling(name, *focused);
}

std::optional<QString> Fcitx5InputSources::currentSourceId() {
    const QDBusMessage reply = call(QStringLiteral("CurrentInputMethod"), QStringLiteral("s"));
    current_.answered(reply);
    return inputMethodIn(reply);
}

bool Fcitx5InputSources::currentSourceComposes() {
    return current_.composes();
}

void Fcitx5InputSources::readCurrentSourceComposes(std::function<void(bool composes)> answer) {
    current_.readComposes(std::move(answer));
}

Subscription Fcitx5InputSources::onCurrentSourceChanged(std::function<void()> handler) {
    return changed_.add(std::move(handler));
}

QDBusPendingCallWatcher* Fcitx5InputSources::send(const QString& method, const QVariantList& arguments) {
    return calls_.asyncCall(message(method, arguments), sendTimeoutMs);
}

void Fcitx5InputSources::startSettling(const QString& name, QStringList focused) {
    settling_ = Settling{name, std::move(focused), settleFirstMs};
    settle_.start(settleFirstMs);
}

void Fcitx5InputSources::stopSettling() {
    settling_.reset();
    settle_.stop();
    // The answer to a look still on its way is not looked at.
    ++looks_;
    looking_ = false;
}

void Fcitx5InputSources::settle() {
    if (!settling_ || looking_)
        return;
    looking_ = true;
    QObject::connect(send(QStringLiteral("DebugInfo")), &QDBusPendingCallWatcher::finished, &settle_,
                     [this, look = looks_](QDBusPendingCallWatcher* reply) {
                         if (look != looks_)
                             return;
                         looking_ = false;
                         settled(*reply);
                     });
}

void Fcitx5InputSources::settled(const QDBusPendingCall& reply) {
    if (!settling_)
        return;
    const QDBusPendingReply<QString> answer = reply;
    if (answer.isValid()) {
        const QStringList focused = focusedIn(answer.value());
        const bool another = std::any_of(focused.begin(), focused.end(), [this](const QString& context) {
            return !settling_->focused.contains(context);
        });
        if (another) {
            const QString name = settling_->name;
            stopSettling();
            if (!selection_.isUnderWay()) {
                // Nothing waits for the answer: the reading that follows a change tells what fcitx5 did.
                bus_.send(message(QStringLiteral("SetCurrentIM"), {name}));
                current_.changed();
                return;
            }
            selection_.await(
                {send(QStringLiteral("SetCurrentIM"), {name}), send(QStringLiteral("CurrentInputMethod"))},
                [this, name](const QList<QDBusPendingCall>& calls) {
                    const QDBusPendingReply<QString> now = calls.at(1);
                    if (now.isValid())
                        current_.set(inputMethodId(now.value()));
                    const bool taken = !calls.at(0).isError() && now.isValid() && now.value() == name;
                    selection_.end(taken ? SelectionResult::selected : SelectionResult::failed);
                    if (taken)
                        changed_.notify();
                });
            return;
        }
    }
    if (settling_->elapsedMs >= settleLimitMs) {
        stopSettling();
        // No other context took the focus: a selection whose answer waited for one failed.
        selection_.end(SelectionResult::failed);
        return;
    }
    const int wait = std::min(settling_->elapsedMs, settleLimitMs - settling_->elapsedMs);
    settling_->elapsedMs += wait;
    settle_.start(wait);
}

} // namespace velto
