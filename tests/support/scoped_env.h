#pragma once

#include <QByteArray>

#include <optional>

namespace velto::test {

// Sets an environment variable for the lifetime of the guard and restores the previous value afterwards.
class ScopedEnv final {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    // Unsets the variable for the lifetime of the guard.
    explicit ScopedEnv(const char* name);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

} // namespace velto::test
