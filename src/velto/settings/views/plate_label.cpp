/*
 * Builds widgets that paint a rounded rectangle behind their own content. The factory functions
 * pack fill, outline and radius into a small value that each widget keeps and paints first in its
 * paint event, so text, children and focus ring land on top. Callers get plain Qt base pointers
 * and go on with the usual Qt calls for fonts, alignment and layouts. The editor frame combines
 * such a box with a layout and a palette that lets the plate show through.
 */
#include "velto/settings/views/plate_label.h"

#include "velto/settings/views/keyboard_focus.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velto {

namespace {

// The plate's look, painted behind a widget's own content.
struct Plate {
    QColor fill;
    std::optional<QColor> outline;
    double radius;

    void paint(QWidget* widget, const QColor& shownFill) const {
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(outline ? QPen(*outline, 1) : QPen(Qt::NoPen));
        painter.setBrush(shownFill);
        // A pen one wide is centred on its path, so on the widget's edge half of it would be
        // clipped. Moved in by 0.5, the path of a 40 by 20 widget runs from 0.5 to 39.5 across and
        // 0.5 to 19.5 down.
        const double inset = outline ? 0.5 : 0;
        painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
    }
    void paint(QWidget* widget) const { paint(widget, fill); }
};

class PlateLabel final : public QLabel {
public:
    PlateLabel(const QString& text, Plate plate, QWidget* parent)
        : QLabel(text, parent)
        , plate_(std::move(plate)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        plate_.paint(this);
        QLabel::paintEvent(event);
    }

private:
    Plate plate_;
};

class PlateBox final : public QWidget {
public:
    PlateBox(Plate plate, QWidget* parent)
        : QWidget(parent)
        , plate_(std::move(plate)) {}

protected:
    void paintEvent(QPaintEvent*) override { plate_.paint(this); }

private:
    Plate plate_;
};

class PlateButton final : public QPushButton {
public:
    PlateButton(const QString& text, Plate plate, QColor textColour, QSize padding, QWidget* parent)
        : QPushButton(text, parent)
        , plate_(std::move(plate))
        , textColour_(std::move(textColour))
        , padding_(padding) {}

    QSize sizeHint() const override {
        // Measured with the mnemonic flag that paintEvent() draws with, so both treat an ampersand
        // alike. A text of 80 by 16 with padding 12 by 6 gives 104 by 28.
        const QSize textSize = fontMetrics().size(Qt::TextShowMnemonic, text());
        return textSize + 2 * padding_;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // paint() ends its own QPainter before the next line opens another: Qt allows one active
        // painter on a widget at a time.
        plate_.paint(this, isDown() ? plate_.fill.darker(115) : plate_.fill);
        QPainter painter(this);
        paintFocusRing(painter, this, QRectF(rect()), plate_.radius);
        painter.setPen(isEnabled() ? textColour_ : textColour_.darker(140));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }

private:
    Plate plate_;
    QColor textColour_;
    QSize padding_;
};

} // namespace

QLabel* plateLabel(const QString& text, const QColor& fill, const std::optional<QColor>& outline, double radius,
                   QSize padding, QWidget* parent) {
    auto* label = new PlateLabel(text, Plate{fill, outline, radius}, parent);
    // The outline's width is added to the padding, so the text keeps its full distance from the
    // line: padding 8 by 3 gives margins of 9 and 4.
    const int border = outline ? 1 : 0;
    label->setContentsMargins(padding.width() + border, padding.height() + border, padding.width() + border,
                              padding.height() + border);
    return label;
}

QWidget* plateBox(const QColor& fill, const std::optional<QColor>& outline, double radius, QWidget* parent) {
    return new PlateBox(Plate{fill, outline, radius}, parent);
}

QWidget* framedEditor(QPlainTextEdit* editor, const QColor& fill, const QColor& outline, double radius, int inset) {
    // The box takes the editor's present parent; adding the editor to the layout below then moves
    // it into the box.
    QWidget* box = plateBox(fill, outline, radius, editor->parentWidget());
    auto* layout = new QVBoxLayout(box);
    // Inside the one-point outline; the document's own margin is part of the inset. Set to nothing once the
    // editor holds its text, that margin left Qt's plain-text layout wider than the view by the margins of the
    // widest line measured before, and a sideways scroll bar hid the end of text that wraps.
    const int documentMargin = static_cast<int>(editor->document()->documentMargin());
    // An inset of 8 with a document margin of 4 leaves 8 + 1 - 4 = 5 for the layout; a larger
    // document margin stops at 0.
    const int around = std::max(0, inset + 1 - documentMargin);
    layout->setContentsMargins(around, around, around, around);
    editor->setFrameShape(QFrame::NoFrame);
    // The text in the colour the pane gave the editor's text (styleText).
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // The colour is copied once, so styleText() has to run on the editor before this function.
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    editor->setPalette(palette);
    editor->viewport()->setAutoFillBackground(false);
    layout->addWidget(editor);
    return box;
}

QPushButton* plateButton(const QString& text, const QColor& fill, const QColor& textColour, double radius,
                         QSize padding, QWidget* parent) {
    return new PlateButton(text, Plate{fill, std::nullopt, radius}, textColour, padding, parent);
}

} // namespace velto
