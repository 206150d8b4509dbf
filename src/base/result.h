#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace velto {

// Why a fallible operation failed: a kind the caller acts on (retry, report, give up) and a message for the
// person who reads it. The operation prints nothing itself; the command or the shell decides what is shown.
template <typename Kind> struct Failure {
    Kind kind;
    QString message;
};

// The outcome of a fallible operation: its value, or a Failure.
template <typename T, typename Kind> class [[nodiscard]] Result final {
public:
    // Implicit, so an operation returns its value or its Failure as it is.
    Result(T value)
        : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<Kind> failure)
        : outcome_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return outcome_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    const T& value() const& { return std::get<0>(outcome_); }
    T&& value() && { return std::get<0>(std::move(outcome_)); }
    // The failure; only when not ok().
    const Failure<Kind>& failure() const { return std::get<1>(outcome_); }

private:
    std::variant<T, Failure<Kind>> outcome_;
};

} // namespace velto
