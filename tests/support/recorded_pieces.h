#pragma once

#include <QByteArray>

#include <functional>
#include <mutex>

namespace velto::test {

// Collects the pieces of 16 kHz PCM that a recording hands on from its capture thread.
class RecordedPieces final {
public:
    std::function<void(const QByteArray& pcm)> handler() {
        return [this](const QByteArray& pcm) {
            const std::lock_guard guard(lock_);
            joined_ += pcm;
        };
    }
    // The pieces so far, joined in order.
    QByteArray all() const {
        const std::lock_guard guard(lock_);
        return joined_;
    }

private:
    mutable std::mutex lock_;
    QByteArray joined_;
};

} // namespace velto::test
