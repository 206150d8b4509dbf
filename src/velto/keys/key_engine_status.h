#pragma once

#include "base/enum_cases.h"
#include "base/subscription.h"
#include "velto/config/key_types.h"

#include <QDateTime>

#include <array>
#include <functional>
#include <optional>
#include <span>

namespace velto {

// The key engine as the settings show it: whether it runs (and why not when it does not) and the last gesture
// it recognised.
class KeyEngineStatus {
public:
    // Logged by case name.
    enum class Status { off, needsAccessibility, failed, running };
    struct LastGesture {
        KeyGesture gesture;
        QDateTime at;
    };

    virtual ~KeyEngineStatus() = default;
    virtual Status status() const = 0;
    virtual std::optional<LastGesture> lastGesture() const = 0;
    // Called on the main thread when the status changed or a gesture arrived.
    [[nodiscard]] virtual Subscription onChange(std::function<void()> handler) = 0;
};

inline constexpr std::array<EnumCase<KeyEngineStatus::Status>, 4> keyEngineStatusCases{{
    {KeyEngineStatus::Status::off, "off"},
    {KeyEngineStatus::Status::needsAccessibility, "needsAccessibility"},
    {KeyEngineStatus::Status::failed, "failed"},
    {KeyEngineStatus::Status::running, "running"},
}};
constexpr std::span<const EnumCase<KeyEngineStatus::Status>> enumCases(KeyEngineStatus::Status) {
    return keyEngineStatusCases;
}

} // namespace velto
