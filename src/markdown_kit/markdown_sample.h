#pragma once

#include <QString>

namespace velto {

// The document that the settings window renders as its live preview: one of each feature the page supports.
struct MarkdownSample final {
    static const QString text;
};

} // namespace velto
