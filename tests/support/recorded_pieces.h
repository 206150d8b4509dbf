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
    // The pieces so far, joined in order. A copy of its own: a buffer shared with the capture thread would
    // be released there by Qt's own code, which ThreadSanitizer cannot see.
    QByteArray all() const {
        const std::lock_guard guard(lock_);
        return QByteArray(joined_.constData(), joined_.size());
    }
    qsizetype size() const {
        const std::lock_guard guard(lock_);
        return joined_.size();
    }

private:
    mutable std::mutex lock_;
    QByteArray joined_;
};

} // namespace velto::test
