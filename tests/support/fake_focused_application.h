#pragma once

#include "platform/focused_application.h"

namespace velto::test {

// A focused application whose answers the test sets.
class FakeFocusedApplication final : public FocusedApplication {
public:
    std::optional<ApplicationTarget> application() const override { return target; }
    std::optional<QString> selectedText() const override { return selection; }
    std::optional<FocusedTextValue> textValue() const override { return text; }

    std::optional<ApplicationTarget> target;
    std::optional<QString> selection;
    std::optional<FocusedTextValue> text;
};

} // namespace velto::test
