#pragma once

#include <QDBusMessage>
#include <QObject>

#include <functional>

namespace velto {

// Hands a D-Bus signal to a function: QDBusConnection::connect delivers signals to slots named by text
// only, so this one slot takes them all.
class DBusSignalRelay final : public QObject {
    Q_OBJECT
public:
    explicit DBusSignalRelay(std::function<void(const QDBusMessage& signal)> received)
        : received_(std::move(received)) {}

public slots:
    void relay(const QDBusMessage& signal) { received_(signal); }

private:
    std::function<void(const QDBusMessage& signal)> received_;
};

} // namespace velto
