#include "velto/leader/text_actions.h"

#include "base/clock.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/leader/text_transforms.h"

namespace velto {
namespace {

// The selected text transformed; nothing when there is nothing to insert.
std::optional<QString> transformed(TextAction action, const QString& text) {
    switch (action) {
    case TextAction::formatJSON:
        return formatJSON(text);
    case TextAction::uppercase:
        return text.toUpper();
    case TextAction::lowercase:
        return text.toLower();
    case TextAction::toCamelCase:
        return toCamelCase(text);
    case TextAction::toSnakeCase:
        return toSnakeCase(text);
    case TextAction::insertDate:
        break;
    }
    return std::nullopt;
}

} // namespace

TextActions::TextActions(Selection& selection, TextInserter& inserter, const Clock& clock)
    : selection_(selection)
    , inserter_(inserter)
    , clock_(clock) {
}

TextActions::~TextActions() = default;

void TextActions::execute(TextAction action) {
    if (action == TextAction::insertDate) {
        inserter_.insert(clock_.currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return;
    }
    selection_.selectedText([this, alive = guard_.ticket(), action](std::optional<QString> text) {
        if (!alive.valid() || !text || text->isEmpty())
            return;
        // The result is pasted over the selection, which is still selected.
        if (const std::optional<QString> result = transformed(action, *text))
            inserter_.insert(*result);
    });
}

} // namespace velto
