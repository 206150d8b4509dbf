#include "velto/settings/views/rebuilt_pane.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <optional>

namespace velto {

namespace {

// Where the user is typing: the field's object name and the cursor's place in its text.
struct Typing {
    QString field;
    int cursor = 0;
};

std::optional<Typing> typingIn(const QWidget* content) {
    QWidget* focused = QApplication::focusWidget();
    if (!content || !focused || !content->isAncestorOf(focused) || focused->objectName().isEmpty())
        return std::nullopt;
    if (const auto* line = qobject_cast<QLineEdit*>(focused))
        return Typing{line->objectName(), line->cursorPosition()};
    if (const auto* editor = qobject_cast<QPlainTextEdit*>(focused))
        return Typing{editor->objectName(), editor->textCursor().position()};
    return std::nullopt;
}

void resumeTyping(const QWidget* content, const Typing& typing) {
    if (auto* line = content->findChild<QLineEdit*>(typing.field)) {
        line->setFocus();
        line->setCursorPosition(typing.cursor);
    } else if (auto* editor = content->findChild<QPlainTextEdit*>(typing.field)) {
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(std::min(typing.cursor, int(editor->document()->characterCount() - 1)));
        editor->setTextCursor(cursor);
    }
}

} // namespace

RebuiltPane::RebuiltPane(SettingsModel& model, QByteArrayList shown, QWidget* parent)
    : QWidget(parent)
    , model_(model) {
    tightColumn(this)->setSpacing(20);
    shown << "config" << "language";
    connect(&model_, &SettingsModel::changed, this, [this, shown](const QByteArray& property) {
        if (shown.contains(property))
            rebuild();
    });
}

void RebuiltPane::rebuild() {
    const std::optional<Typing> typing = typingIn(content_);
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    QVBoxLayout* stack = tightColumn(content_);
    stack->setSpacing(20);
    for (QWidget* section : sections())
        stack->addWidget(section);
    column()->insertWidget(0, content_);
    if (typing)
        resumeTyping(content_, *typing);
}

QString RebuiltPane::text(const char* key) const {
    return Localization::string(QString::fromLatin1(key), model_.language());
}

QVBoxLayout* RebuiltPane::column() const {
    return static_cast<QVBoxLayout*>(layout());
}

} // namespace velto
