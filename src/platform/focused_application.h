#pragma once

#include <QString>

#include <optional>

namespace velto {

// The application that has the keyboard focus.
struct ApplicationTarget {
    // Absent when the platform cannot tell the process.
    std::optional<qint32> pid;
    // The application's identifier in reverse-DNS form; absent when it has none or cannot be looked up.
    std::optional<QString> bundleId;

    friend bool operator==(const ApplicationTarget&, const ApplicationTarget&) = default;
};

// The text of the focused text element and where its caret stands.
struct FocusedTextValue {
    QString text;
    // In UTF-16 code units; absent when the element does not report its selection.
    std::optional<qsizetype> caret;
};

// What the platform can tell about the focused application and its focused text element. Each query answers
// for the moment it is asked and blocks only briefly. Main thread only.
class FocusedApplication {
public:
    virtual ~FocusedApplication() = default;

    // Nothing when no application has the focus.
    virtual std::optional<ApplicationTarget> application() const = 0;
    // The selected text of the focused element, possibly empty; nothing when the element cannot tell.
    virtual std::optional<QString> selectedText() const = 0;
    // Nothing when there is no focused text element or it cannot tell its text.
    virtual std::optional<FocusedTextValue> textValue() const = 0;
};

} // namespace velto
