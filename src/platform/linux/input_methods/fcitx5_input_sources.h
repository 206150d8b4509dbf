#pragma once

#include "platform/input_sources.h"
#include "platform/linux/input_methods/known_current_source.h"
#include "platform/linux/input_methods/pending_selection.h"
#include "platform/linux/input_methods/unanswered_call_gate.h"

#include <QDBusConnection>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace velto {

// Input sources of a running fcitx5: the input methods of its current group, through its controller on the
// session bus. An input method is listed as "fcitx5:<name>" with the name fcitx5 gives it in its own
// language, and selected as fcitx5's own switch selects it, without waiting for fcitx5's answer: for the
// input context that had the focus last. A window's toolkit tells fcitx5 that its context has the focus
// only after the window got it, so a selection made as an application comes to the front may reach the
// previous application's context, or no context at all; for a short while after each selection the
// contexts that have the focus are watched, and the selection is made again for the first other context
// that takes it. fcitx5 sends no signal on the bus when its current input method changes (its controller's
// only signal is InputMethodGroupsChanged, and an input context's CurrentIM goes to the program that owns
// the context alone), and asking it on a timer would wake both programs all the time: the current input
// method is read when it is needed, and a change is announced for the selections made here. Whether it
// composes is answered at once from the last answer fcitx5 gave, and read again for the next question;
// for keys about to be typed it is read afresh. Without fcitx5 nothing is listed, there is no current source
// and every selection fails. While fcitx5 does not answer (stopped or hung), a selection fails once its
// deadline has passed, and every call that waits fails at once after the first that got no answer.
class Fcitx5InputSources final : public InputSources {
public:
    explicit Fcitx5InputSources(QDBusConnection bus);
    ~Fcitx5InputSources() override;
    Fcitx5InputSources(const Fcitx5InputSources&) = delete;
    Fcitx5InputSources& operator=(const Fcitx5InputSources&) = delete;

    // The name fcitx5 owns on the session bus while it runs.
    static QString busName();
    static constexpr QLatin1StringView idPrefix{"fcitx5:"};

    // Whether fcitx5 runs on the bus.
    bool isRunning() const;

    std::vector<InputSource> enabledSources() override;
    void select(const InputSource& source, SelectionDone done) override;
    std::optional<QString> currentSourceId() override;
    bool currentSourceComposes() override;
    // fcitx5 announces no switch the user makes: the input method is read afresh.
    void readCurrentSourceComposes(std::function<void(bool composes)> answer) override;
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    QString serviceName() override { return QStringLiteral("fcitx5"); }

private:
    // A selection whose input method goes again to the first other context that takes the focus.
    struct Settling {
        QString name;
        QStringList focused;
        int elapsedMs = 0;
    };

    QDBusMessage message(const QString& method, const QVariantList& arguments = {}) const;
    // The answer to `method`, an error unless its arguments are of the D-Bus type `signature`.
    QDBusMessage call(const QString& method, const QString& signature, const QVariantList& arguments = {});
    // Asks fcitx5 without waiting; the watcher tells of the answer.
    QDBusPendingCallWatcher* send(const QString& method, const QVariantList& arguments = {});
    // The answers to a selection of `name`: the contexts that had the focus, the selection's, and the input
    // method fcitx5 reports after it.
    void answered(const QString& name, const QList<QDBusPendingCall>& calls);
    void startSettling(const QString& name, QStringList focused);
    void stopSettling();
    void settle();
    void settled(const QDBusPendingCall& reply);

    QDBusConnection bus_;
    UnansweredCallGate calls_;
    KnownCurrentSource current_;
    PendingSelection selection_;
    HandlerList<> changed_;
    std::optional<Settling> settling_;
    QTimer settle_;
    // Counts the looks at the contexts, so that the answer to one made for an earlier selection is dropped.
    std::uint64_t looks_ = 0;
    bool looking_ = false;
};

} // namespace velto
