#pragma once

#include "base/qt_scheduler.h"
#include "velto/cli/command_application.h"
#include "velto/cloud/call_handle.h"
#include "velto/cloud/http_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>

#include <functional>
#include <optional>

namespace velto {

// The credential stored for `account` in the program's credentials file; nothing when none is.
std::optional<QString> storedCredential(const QString& account);

// What a command needs to call a cloud service from the terminal: an application object (unless the program
// already has one), since the network needs it, and the program's HTTP session.
class CloudCommandContext final {
public:
    CloudCommandContext();
    CloudCommandContext(const CloudCommandContext&) = delete;
    CloudCommandContext& operator=(const CloudCommandContext&) = delete;

    HttpSession& session() { return session_; }

    // Starts a call with the completion that `start` is given and runs the event loop until it reports.
    template <typename Outcome>
    static Outcome wait(const std::function<CallHandle(std::function<void(Outcome)>)>& start) {
        QEventLoop loop;
        std::optional<Outcome> result;
        const CallHandle call = start([&](Outcome outcome) {
            result = std::move(outcome);
            loop.quit();
        });
        // A call that reported at once has nothing left to wait for.
        if (!result)
            loop.exec();
        return std::move(*result);
    }

private:
    CommandApplication application_;
    QtScheduler scheduler_;
    HttpSession session_;
};

} // namespace velto
