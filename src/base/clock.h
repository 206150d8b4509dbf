#pragma once

#include <QDateTime>

#include <chrono>

namespace velto {

// The time source of all logic: debounces, thresholds and follow-ups read it instead of the system clock, so
// tests can drive them with a manual clock.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    // Monotonic time, for intervals.
    virtual TimePoint now() const = 0;
    // Calendar time, for dates that are stored or shown.
    virtual QDateTime currentDateTime() const = 0;
};

// The real clock.
class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    QDateTime currentDateTime() const override { return QDateTime::currentDateTime(); }
};

} // namespace velto
