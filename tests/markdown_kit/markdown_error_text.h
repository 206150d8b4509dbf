#pragma once

#include "markdown_kit/markdown_error.h"

#include <QString>

#include <variant>

namespace velto::test {

// The description of the error a Markdown result holds, or "<no error>" when it holds a value.
QString markdownErrorOf(const auto& result) {
    const auto* error = std::get_if<MarkdownError>(&result);
    return error ? error->description() : QStringLiteral("<no error>");
}

} // namespace velto::test
