#pragma once

#include <QObject>

#include <functional>

namespace velto {

// Hands calls from any thread to the main thread, where they run in the order they were posted.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    // Thread-safe. Runs `call` on the main thread soon.
    virtual void post(std::function<void()> call) = 0;
};

// The program's main queue: queued calls of the Qt event loop of the thread that created it. Calls still
// pending when it is destroyed are dropped.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue() = default;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> call) override {
        QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
    }

private:
    QObject context_;
};

} // namespace velto
