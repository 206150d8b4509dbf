#pragma once

#include "platform/input_sources.h"

#include <QTest>

#include <memory>
#include <optional>
#include <ostream>

namespace velto {

// How test failures show a selection's result.
inline void PrintTo(SelectionResult result, std::ostream* out) {
    switch (result) {
    case SelectionResult::selected:
        *out << "selected";
        return;
    case SelectionResult::failed:
        *out << "failed";
        return;
    case SelectionResult::overtaken:
        *out << "overtaken";
        return;
    }
}

} // namespace velto

namespace velto::test {

// How the selection of `source` through `system` (input sources, or the input manager with an id) ended,
// where the system answers at once (the XKB groups, the fake); nothing when it has not answered.
template <typename System, typename Source>
std::optional<SelectionResult> selectNow(System& system, const Source& source) {
    const auto result = std::make_shared<std::optional<SelectionResult>>();
    system.select(source, [result](SelectionResult answer) { *result = answer; });
    return *result;
}

// The same for a system that answers later (an input-method framework): waits up to `waitMs` for the answer.
template <typename System, typename Source>
std::optional<SelectionResult> selectAndWait(System& system, const Source& source, int waitMs = 30000) {
    const auto result = std::make_shared<std::optional<SelectionResult>>();
    system.select(source, [result](SelectionResult answer) { *result = answer; });
    static_cast<void>(QTest::qWaitFor([&] { return result->has_value(); }, waitMs));
    return *result;
}

} // namespace velto::test
