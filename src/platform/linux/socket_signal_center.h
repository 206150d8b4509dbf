#pragma once

#include "base/throttled_report.h"
#include "base/unique_fd.h"
#include "platform/signal_center.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

class QSocketNotifier;

namespace velto {

// Signals as datagrams on the socket in the per-user runtime directory. Posting works in any process;
// receiving starts with listen(), which only the agent calls once it holds the single-instance lock. A
// datagram is taken only when the kernel vouches that its sender runs as this user.
class SocketSignalCenter final : public SignalCenter {
public:
    // `directory`: the usable runtime directory; without one nothing is sent or received. `clock` paces the
    // reports of dropped datagrams.
    SocketSignalCenter(std::optional<std::string> directory, const Clock& clock);
    // Removes the socket it bound.
    ~SocketSignalCenter() override;
    SocketSignalCenter(const SocketSignalCenter&) = delete;
    SocketSignalCenter& operator=(const SocketSignalCenter&) = delete;

    // Binds the socket, replacing one that an agent that has ended left behind, or a file or symbolic link
    // under its name; false when it cannot be bound. Needs the Qt application object. Called again, it binds anew (the directory may have been made
    // again) and stops listening on the earlier socket.
    bool listen();
    // Whether the socket it listens on is still under its name: false once it was removed or replaced, when
    // no signal can reach it any more.
    bool isInPlace() const;

    void post(const QString& name, quint64 state = 0) override;
    Subscription observe(const QString& name, std::function<void(quint64 state)> handler) override;
    Subscription observeRequests(const QString& name,
                                 std::function<void(quint64 state, Reply reply)> handler) override;
    void deliverWaiting() override;
    Result<quint64, RequestFailure> request(const QString& name, std::chrono::milliseconds deadline) override;

private:
    void receive();

    std::optional<std::string> directory_;
    UniqueFd socket_;
    // The socket file bound, as the file system knows it.
    dev_t socketDevice_ = 0;
    ino_t socketInode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    HandlerList<const QString&, quint64, const Reply&> handlers_;
    // Any process of this user can send datagrams as fast as it likes.
    ThrottledReport malformedDrops_;
    ThrottledReport strangerDrops_;
};

} // namespace velto
