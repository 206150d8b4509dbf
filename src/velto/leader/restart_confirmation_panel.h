#pragma once

#include "velto/leader/system_actions.h"

#include <QPointer>

class QMessageBox;

namespace velto {

// The question before a restart, as a small window of its own: Restart or Cancel, with Cancel focused so
// that a stray Return does not restart, and Escape cancelling. Asking again while it is open brings the open
// one forward.
class RestartConfirmationPanel final : public RestartConfirmation {
public:
    RestartConfirmationPanel() = default;
    ~RestartConfirmationPanel() override;
    RestartConfirmationPanel(const RestartConfirmationPanel&) = delete;
    RestartConfirmationPanel& operator=(const RestartConfirmationPanel&) = delete;

    void ask(std::function<void()> restart) override;

private:
    QPointer<QMessageBox> box_;
};

} // namespace velto
