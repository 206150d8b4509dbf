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

TextActions::~TextActions() {
    if (running_ > 0 && typingChanged_)
        typingChanged_(false);
}

void TextActions::setTypingChanged(std::function<void(bool typing)> typingChanged) {
    if (running_ > 0 && typingChanged_)
        typingChanged_(false);
    typingChanged_ = std::move(typingChanged);
    if (running_ > 0 && typingChanged_)
        typingChanged_(true);
}

void TextActions::started() {
    if (running_++ == 0 && typingChanged_)
        typingChanged_(true);
}

void TextActions::done() {
    if (--running_ == 0 && typingChanged_)
        typingChanged_(false);
}

void TextActions::execute(TextAction action, std::optional<quint16> chosenBy) {
    started();
    if (action == TextAction::insertDate) {
        insert(clock_.currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        return;
    }
    selection_.selectedText(
        [this, alive = guard_.ticket(), action](std::optional<QString> text, const QString& clipboardKept) {
            if (!alive.valid())
                return;
            if (!text) {
                tell_(clipboardKept.isEmpty() ? readFailedMessage : clipboardKept);
                done();
                return;
            }
            const QString selected = selection_.focusIsTerminal() ? withoutFinalLineBreaks(*text) : *text;
            // The result is pasted over the selection, which is still selected.
            const std::optional<QString> result =
                selected.isEmpty() ? std::nullopt : transformed(action, selected);
            if (result)
                insert(*result);
            else
                done();
        },
        chosenBy);
}

void TextActions::insert(const QString& text) {
    inserter_.insert(text, [this, alive = guard_.ticket()](TextInserter::Outcome outcome, const QString& whyNot) {
        // Text left on the clipboard instead of the user's content is told, with the keys that paste it.
        if (alive.valid() && outcome != TextInserter::Outcome::pasted)
            tell_(whyNot);
    });
    inserter_.afterInput([this, alive = guard_.ticket()] {
        if (alive.valid())
            done();
    });
}

} // namespace velto
