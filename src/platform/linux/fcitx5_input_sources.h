#pragma once

#include "platform/input_sources.h"

#include <QDBusConnection>
#include <QTimer>

#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace velto {

// Input sources of a running fcitx5: the input methods of its current group, through its controller on the
// session bus. An input method is listed as "fcitx5:<name>" with the name fcitx5 gives it in its own
// language, and selected as fcitx5's own switch selects it: for the input context that had the focus last.
// Without fcitx5 nothing is listed, there is no current source and every selection fails.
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
    bool select(const InputSource& source) override;
    std::optional<QString> currentSourceId() override;
    Subscription onCurrentSourceChanged(std::function<void()> handler) override;
    QString serviceName() override { return QStringLiteral("fcitx5"); }

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const;
    void poll();
    void polled(QDBusPendingCallWatcher* reply);

    QDBusConnection bus_;
    HandlerList<> changed_;
    // fcitx5 announces no change of its input method on the bus, so while somebody listens the current one
    // is read again on this timer, without waiting for the answer.
    QTimer poll_;
    std::unique_ptr<QDBusPendingCallWatcher> pending_;
    std::optional<QString> lastCurrent_;
};

} // namespace velto
