#include "velto/leader/text_actions.h"

#include "base/clock.h"
#include "base/unicode_text.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/leader/text_transforms.h"

#include <utility>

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

// The text without the line breaks it ends with. A terminal's selection of whole lines ends with one, and
// pasted back it would run the command line wherever the terminal's paste does not hold it back.
QString withoutFinalLineBreaks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && UnicodeText::isLineBreak(text.at(end - 1)))
        --end;
    text.truncate(end);
    return text;
}

} // namespace

const QString TextActions::readFailedMessage = QStringLiteral("Could not read the selected text");

TextActions::TextActions(Selection& selection, TextInserter& inserter, const Clock& clock,
                         std::function<void(const QString& message)> tell)
    : selection_(selection)
    , inserter_(inserter)
    , clock_(clock)
    , tell_(std::move(tell)) {
}

TextActions::~TextActions() = default;

void TextActions::execute(TextAction action) {
    if (action == TextAction::insertDate) {
        insert(clock_.currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return;
    }
    selection_.selectedText([this, alive = guard_.ticket(), action](std::optional<QString> text,
                                                                    const QString& clipboardKept) {
        if (!alive.valid())
            return;
        if (!text) {
            tell_(clipboardKept.isEmpty() ? readFailedMessage : clipboardKept);
            return;
        }
        const QString selected = selection_.focusIsTerminal() ? withoutFinalLineBreaks(*text) : *text;
        if (selected.isEmpty())
            return;
        // The result is pasted over the selection, which is still selected.
        if (const std::optional<QString> result = transformed(action, selected))
            insert(*result);
    });
}

void TextActions::insert(const QString& text) {
    inserter_.insert(text, [this, alive = guard_.ticket()](TextInserter::Outcome outcome, const QString& whyNot) {
        if (alive.valid() && outcome == TextInserter::Outcome::clipboardKept)
            tell_(whyNot);
    });
}

} // namespace velto
