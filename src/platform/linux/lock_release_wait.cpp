#include "platform/linux/lock_release_wait.h"

#include <cerrno>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace velto {

// Where the waiting threads hand their answers: nowhere once the wait is gone.
struct LockReleaseWait::Answers {
    std::mutex mutex;
    QObject* receiver = nullptr;
};

LockReleaseWait::LockReleaseWait(std::function<void(UniqueFd locked)> taken)
    : taken_(std::move(taken))
    , answers_(std::make_shared<Answers>()) {
    answers_->receiver = &receiver_;
}

LockReleaseWait::~LockReleaseWait() {
    // No thread posts any more; the receiver's end then discards the answers already posted.
    const std::lock_guard hold(answers_->mutex);
    answers_->receiver = nullptr;
}

void LockReleaseWait::waitFor(UniqueFd file) {
    struct stat status {};
    if (!file.isValid() || ::fstat(file.get(), &status) != 0)
        return;
    const std::pair identity{status.st_dev, status.st_ino};
    if (!waiting_.insert(identity).second)
        return;
    // Left to itself: it may wait for as long as the other process runs.
    std::thread([this, answers = answers_, identity, file = std::make_shared<UniqueFd>(std::move(file))] {
        int locked = -1;
        do
            locked = ::flock(file->get(), LOCK_EX);
        while (locked != 0 && errno == EINTR);
        const std::lock_guard hold(answers->mutex);
        if (!answers->receiver)
            return;
        QMetaObject::invokeMethod(
            answers->receiver,
            [this, identity, file, locked] {
                waiting_.erase(identity);
                if (locked == 0)
                    taken_(std::move(*file));
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace velto
