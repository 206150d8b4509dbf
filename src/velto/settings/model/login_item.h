#pragma once

#include <QString>

#include <optional>

namespace velto {

// Why the start at login could not be set up: a kind that the settings window words in its language, and the
// path and the system's own words it names.
struct LoginItemFailure {
    enum class Kind {
        // systemd does not run a program from a path with a quote, a backslash or a control character.
        executablePathRefused,
        // systemd does not write logs to a path with a control character.
        logPathRefused,
        // A folder of the service's unit or of its logs could not be made.
        folderNotCreated,
        // The service's unit file could not be written.
        unitNotWritten,
        // No systemd user session runs, which the start at login needs.
        noUserSession,
        // systemd could not enable and start the service.
        serviceNotStarted,
    };

    Kind kind = Kind::serviceNotStarted;
    // The path refused, or the folder or file that could not be made; empty where systemd refused.
    QString path = {};
    // The cause in the system's own words: what systemctl said, or the file system's error; empty for a path
    // refused.
    QString detail = {};

    friend bool operator==(const LoginItemFailure&, const LoginItemFailure&) = default;
};

// Starting the agent at login.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    // Installs the start at login of the program at `executable` (an absolute path). Returns why it failed,
    // or nothing.
    virtual std::optional<LoginItemFailure> install(const QString& executable) = 0;
    // The program no longer starts at the next login; the running agent keeps running.
    virtual void removeForNextLogin() = 0;
    // Whether the program starts at the next login: a start that was set up but not switched on is not.
    virtual bool isEnabled() const = 0;
};

} // namespace velto
