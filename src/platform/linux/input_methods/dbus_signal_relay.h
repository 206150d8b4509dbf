#pragma once

#include <QObject>

#include <functional>

namespace velto {

// Hands a D-Bus signal to a function: QDBusConnection::connect delivers signals to slots named by text
// only, so this one slot takes them all.
class DBusSignalRelay final : public QObject {
    Q_OBJECT
public:
    explicit DBusSignalRelay(std::function<void()> received)
        : received_(std::move(received)) {}

public slots:
    void relay() { received_(); }

private:
    std::function<void()> received_;
};

} // namespace velto
