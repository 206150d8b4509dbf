#pragma once

#include <QCoreApplication>

#include <optional>

namespace velto {

// The application object that a command needs for the network or a D-Bus bus, unless the program already
// has one.
class CommandApplication final {
public:
    CommandApplication() {
        if (!QCoreApplication::instance())
            application_.emplace(argc_, argv_);
    }
    CommandApplication(const CommandApplication&) = delete;
    CommandApplication& operator=(const CommandApplication&) = delete;

private:
    // The application object keeps references to its arguments.
    int argc_ = 1;
    char name_[6] = "velto";
    char* argv_[2] = {name_, nullptr};
    std::optional<QCoreApplication> application_;
};

} // namespace velto
