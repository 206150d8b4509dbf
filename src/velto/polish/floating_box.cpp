#include "velto/polish/floating_box.h"

#include "velto/theme/overlay_window.h"
#include "velto/theme/screen_placement.h"
#include "velto/theme/theme_color.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace velto {
namespace {

constexpr double cornerRadius = 16;
constexpr int topMargin = 50;

QColor resolved(SystemColor color, const VisualEffectView* surface) {
    return ThemeColor::system(color).resolve(surface ? surface->contentAppearance() : systemAppearance());
}

} // namespace

// The box's editor: Return, Escape and the read-only modes are the box's; everything else is plain editing.
class BoxEditor final : public QPlainTextEdit {
public:
    explicit BoxEditor(FloatingBox& box)
        : box_(box) {
        // Insets of 4 across and 6 down around the text, with the document's own margin of 4.
        setViewportMargins(0, 2, 0, 2);
    }

    // The input method holds text not committed yet.
    bool isComposing() const { return !textCursor().block().layout()->preeditAreaText().isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool returnKey = key == Qt::Key_Return || key == Qt::Key_Enter;
        if ((returnKey || key == Qt::Key_Escape) && isComposing()) {
            // The composition is the input method's: Return commits it, Escape abandons it, and neither
            // submits or cancels anything.
            if (returnKey)
                QGuiApplication::inputMethod()->commit();
            else
                QGuiApplication::inputMethod()->reset();
            return;
        }
        if (returnKey) {
            handleReturn(event->modifiers().testFlag(Qt::ShiftModifier));
            return;
        }
        if (key == Qt::Key_Escape) {
            const auto& callback = box_.mode() == FloatingBox::Mode::diff ? box_.onReject : box_.onCancel;
            if (callback)
                callback();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void inputMethodEvent(QInputMethodEvent* event) override {
        // Busy and diff show text that is not the user's to change: no composition lands there either.
        if (box_.mode() != FloatingBox::Mode::edit) {
            event->ignore();
            return;
        }
        QPlainTextEdit::inputMethodEvent(event);
    }

    bool canInsertFromMimeData(const QMimeData* source) const override {
        return box_.mode() == FloatingBox::Mode::edit && QPlainTextEdit::canInsertFromMimeData(source);
    }

    void insertFromMimeData(const QMimeData* source) override {
        if (box_.mode() == FloatingBox::Mode::edit)
            QPlainTextEdit::insertFromMimeData(source);
    }

private:
    void handleReturn(bool shift) {
        switch (box_.mode()) {
        case FloatingBox::Mode::edit:
            if (shift)
                insertPlainText(QStringLiteral("\n"));
            else if (box_.onSubmit)
                box_.onSubmit(box_.text());
            return;
        case FloatingBox::Mode::busy:
            return;
        case FloatingBox::Mode::diff:
            if (box_.onAccept)
                box_.onAccept();
            return;
        }
    }

    FloatingBox& box_;
};

const QString FloatingBox::editHint = QStringLiteral("Enter insert   Shift+Enter new line   Esc cancel");
const QString FloatingBox::diffHint = QStringLiteral("Enter apply   Esc discard changes");

FloatingBox::FloatingBox(ThemeManager& theme, const WorkScreen& screens)
    : theme_(theme)
    , screens_(screens)
    , editor_(std::make_unique<BoxEditor>(*this))
    , status_(std::make_unique<QLabel>())
    , hint_(std::make_unique<QLabel>()) {
    for (QLabel* label : {status_.get(), hint_.get()}) {
        QFont font = label->font();
        font.setPixelSize(11);
        label->setFont(font);
        label->setTextFormat(Qt::PlainText);
    }
    // A failure is told in the status line, and read whole: a long one takes a second line from the editor.
    status_->setWordWrap(true);
    QFont font = editor_->font();
    font.setPixelSize(14);
    editor_->setFont(font);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor_->setTabChangesFocus(false);
    // The editor draws no ground of its own.
    editor_->document()->setDocumentMargin(4);
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    editor_->setAttribute(Qt::WA_TranslucentBackground);
    // Named as the command that opens the box.
    editor_->setAccessibleName(QStringLiteral("AI Polish"));
}

FloatingBox::~FloatingBox() {
    close();
}

void FloatingBox::open(const QString& text, const QString& status) {
    if (!panel_)
        makePanel();
    showEditing(text, status);
    place();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    editor_->setFocus(Qt::ActiveWindowFocusReason);
}

void FloatingBox::showEditing(const std::optional<QString>& text, const QString& status) {
    setMode(Mode::edit);
    // Editing shows the text plain, in the palette's colour: replacing the text keeps the character format
    // of the editor's cursor, which a diff leaves at its last segment's (green, after an addition), and
    // what is typed next would take it too.
    replaceContent([this, &text] {
        if (text)
            editor_->setPlainText(*text);
        QTextCursor all(editor_->document());
        all.select(QTextCursor::Document);
        all.setCharFormat(QTextCharFormat());
    });
    if (text) {
        QTextCursor caret(editor_->document());
        caret.movePosition(QTextCursor::End);
        editor_->setTextCursor(caret);
    }
    editor_->setCurrentCharFormat(QTextCharFormat());
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, resolved(SystemColor::label, content_));
    palette.setColor(QPalette::Base, Qt::transparent);
    editor_->setPalette(palette);
    showLines(status, editHint);
}

void FloatingBox::showBusy(const QString& status, const QString& hint) {
    setMode(Mode::busy);
    showLines(status, hint);
}

void FloatingBox::showDiff(const std::vector<TextDiff::Segment>& segments, const QString& status) {
    setMode(Mode::diff);
    const QFont font = editor_->font();
    replaceContent([&] {
        editor_->clear();
        QTextCursor cursor(editor_->document());
        for (const TextDiff::Segment& segment : segments) {
            QTextCharFormat format;
            format.setFont(font);
            switch (segment.kind) {
            case TextDiff::Kind::same:
                format.setForeground(resolved(SystemColor::label, content_));
                break;
            case TextDiff::Kind::added: {
                const QColor green = resolved(SystemColor::green, content_);
                QColor ground = green;
                ground.setAlphaF(0.15);
                format.setForeground(green);
                format.setBackground(ground);
                break;
            }
            case TextDiff::Kind::removed:
                format.setForeground(resolved(SystemColor::red, content_));
                format.setFontStrikeOut(true);
                break;
            }
            cursor.insertText(segment.text, format);
        }
    });
    showLines(status, diffHint);
}

void FloatingBox::showLines(const QString& status, const QString& hint) {
    status_->setText(status);
    hint_->setText(hint);
    // A screen reader in the editor hears the keys the box takes, as the hint line shows them.
    editor_->setAccessibleDescription(hint);
    layOut();
}

void FloatingBox::close() {
    if (panel_) {
        panel_->hide();
        // The labels and the editor live as long as the box; only the window goes.
        for (QWidget* part : {static_cast<QWidget*>(editor_.get()), static_cast<QWidget*>(status_.get()),
                              static_cast<QWidget*>(hint_.get())})
            part->setParent(nullptr);
        content_ = nullptr;
        panel_.reset();
    }
    replaceContent([this] { editor_->clear(); });
}

QString FloatingBox::text() const {
    // toPlainText() would turn no-break spaces into plain ones; the raw text keeps them and separates the
    // paragraphs with U+2029.
    QString raw = editor_->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return raw;
}

QString FloatingBox::status() const {
    return status_->text();
}

QString FloatingBox::hint() const {
    return hint_->text();
}

QPlainTextEdit& FloatingBox::editor() const {
    return *editor_;
}

QPoint FloatingBox::placement(const QRect& visibleArea) {
    return {visibleArea.x() + visibleArea.width() / 2 - panelSize.width() / 2, visibleArea.y() + topMargin};
}

void FloatingBox::setMode(Mode mode) {
    mode_ = mode;
    editor_->setReadOnly(mode != Mode::edit);
    // A read-only editor still shows where the caret is, so the text stays easy to read through.
    editor_->setTextInteractionFlags(mode == Mode::edit
                                         ? Qt::TextEditorInteraction
                                         : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void FloatingBox::replaceContent(const std::function<void()>& change) {
    QTextDocument* document = editor_->document();
    document->setUndoRedoEnabled(false);
    change();
    document->setUndoRedoEnabled(true);
}

void FloatingBox::makePanel() {
    panel_ = std::make_unique<QWidget>();
    makeOverlayWindow(*panel_, OverlayInput::mayTakeFocus);
    // The box is meant to take the focus when it opens, unlike the other overlays.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    panel_->setWindowTitle(QStringLiteral("Velto Polish"));
    panel_->resize(panelSize);
    ScreenPlacement::keepOnScreensWhileShown(*panel_, screens_);
    content_ = new VisualEffectView(panel_.get());
    content_->setGeometry(QRect(QPoint(0, 0), panelSize));
    // The look is read now: a box opened after a change of look shows the new one.
    theme_.apply(*content_, cornerRadius);
    for (QLabel* label : {status_.get(), hint_.get()}) {
        label->setParent(content_);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, resolved(SystemColor::secondaryLabel, content_));
        label->setPalette(palette);
        label->show();
    }
    editor_->setParent(content_);
    editor_->show();
}

void FloatingBox::layOut() {
    if (!panel_)
        return;
    const int width = panelSize.width();
    const int height = panelSize.height();
    const int statusHeight = status_->heightForWidth(width - 32);
    const int hintHeight = hint_->sizeHint().height();
    status_->setGeometry(16, 10, width - 32, statusHeight);
    const int hintTop = height - 8 - hintHeight;
    hint_->setGeometry(16, hintTop, width - 32, hintHeight);
    const int editorTop = 10 + statusHeight + 4;
    editor_->setGeometry(10, editorTop, width - 20, hintTop - 4 - editorTop);
}

void FloatingBox::place() {
    const QScreen* screen = screens_.screen();
    if (!screen)
        return;
    // The toolkit's available area of a screen is the whole screen, or one work area across all screens,
    // where panels differ between monitors: the window manager's own, read now, counts.
    panel_->move(placement(screens_.visibleArea(*screen)));
}

} // namespace velto
