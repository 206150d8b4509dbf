/*
 * Wraps an error's payload in the fixed wording for its kind.
 */
#include "markdown_kit/markdown_error.h"

namespace velto {

QString MarkdownError::description() const {
    switch (kind) {
    case Kind::missingAsset:
        return QStringLiteral("Markdown asset ") + payload + QStringLiteral(" is missing");
    case Kind::script:
        return QStringLiteral("Markdown renderer failed: ") + payload;
    case Kind::readFailed:
        return QStringLiteral("Cannot read ") + payload;
    case Kind::timedOut:
        return QStringLiteral("Markdown renderer stopped: the document took longer than ") + payload +
               QStringLiteral(" seconds to render");
    }
    // The switch has no default label, so compilers can warn about an unhandled kind; a value
    // outside the enumeration yields the bare payload.
    return payload;
}

} // namespace velto
