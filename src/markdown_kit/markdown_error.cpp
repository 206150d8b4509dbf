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
    }
    return payload;
}

} // namespace velto
