/*
 * Keeps the whole text in full_ and hands QLabel only the part that fits, so a change of text,
 * width or font cuts anew from full_ and a widened label gets its words back.
 */
#include "velto/theme/elided_label.h"

#include <QEvent>

namespace velto {

ElidedLabel::ElidedLabel(QWidget* parent)
    : ElidedLabel(QString(), parent) {
}

ElidedLabel::ElidedLabel(QString text, QWidget* parent)
    : QLabel(parent)
    , full_(std::move(text)) {
    setMinimumWidth(0);
    // Ignored lets a layout make the label narrower than its hint, the whole text's width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(full_);
}

void ElidedLabel::setFullText(QString text) {
    full_ = std::move(text);
    elide();
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width()));
}

} // namespace velto
