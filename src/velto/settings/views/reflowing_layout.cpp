/*
 * Lays out a row that breaks into further lines when its width runs out, and provides a label that
 * asks for its full one-line width. One routine both measures and places, so the height reported
 * for a width follows the same line breaks as the final placement. The last measured height is
 * kept until the layout is invalidated. The size hint describes the unbroken row, while the
 * minimum width is that of the widest item.
 */
#include "velto/settings/views/reflowing_layout.h"

#include <QWidget>

#include <algorithm>

namespace velto {

ReflowingLayout::ReflowingLayout(int spacing, int lineSpacing, bool lastAtTrailingEdge, QWidget* parent)
    : QLayout(parent)
    , lineSpacing_(lineSpacing)
    , lastAtTrailingEdge_(lastAtTrailingEdge) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items until takeAt() hands one to the caller. Deleting the item of a widget
// leaves the widget itself to its parent.
ReflowingLayout::~ReflowingLayout() {
    for (QLayoutItem* item : items_)
        delete item;
}

void ReflowingLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int ReflowingLayout::count() const {
    return static_cast<int>(items_.size());
}

QLayoutItem* ReflowingLayout::itemAt(int index) const {
    // Qt walks a layout by raising the index until it gets null, so an index past the end must be
    // answered this way.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* ReflowingLayout::takeAt(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* taken = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return taken;
}

Qt::Orientations ReflowingLayout::expandingDirections() const {
    return {};
}

bool ReflowingLayout::hasHeightForWidth() const {
    return true;
}

int ReflowingLayout::heightForWidth(int width) const {
    if (width != measuredWidth_) {
        measuredHeight_ = arrange(QRect(0, 0, width, 0), false);
        measuredWidth_ = width;
    }
    return measuredHeight_;
}

QSize ReflowingLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes before each shown item but the first: widths 100 and 60 with spacing 10
        // make 170.
        width += hint.width() + (shown++ > 0 ? spacing() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize ReflowingLayout::minimumSize() const {
    // Every item on a line of its own; the height is the one asked for a width.
    QSize least;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return least + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ReflowingLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void ReflowingLayout::invalidate() {
    // A changed item can need another height at the same width, so the kept measurement must go
    // too.
    measuredWidth_ = -1;
    QLayout::invalidate();
}

int ReflowingLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    // When measuring, the rectangle has height 0; only its left, top and width are used here.
    const QRect area = rect.marginsRemoved(margins);
    const int width = std::max(area.width(), 0);
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    std::vector<std::vector<Placed>> lines(1);
    int lineWidth = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        // The preferred width is capped at the layout's, but the item's minimum wins. An item
        // preferring 300 with minimum 80 gets 200 in a width of 200, and 80 in a width of 50,
        // where it sticks out.
        const int itemWidth = std::max(item->minimumSize().width(), std::min(item->sizeHint().width(), width));
        const int itemHeight = item->hasHeightForWidth() ? item->heightForWidth(itemWidth) : item->sizeHint().height();
        // With width 200 and spacing 52, items of 100 and 60 need 212, so the second starts a new
        // line. An item too wide for an empty line stays there, so no blank line comes before it.
        if (!lines.back().empty() && lineWidth + spacing() + itemWidth > width) {
            lines.emplace_back();
            lineWidth = 0;
        }
        lineWidth += (lines.back().empty() ? 0 : spacing()) + itemWidth;
        lines.back().push_back({item, {itemWidth, itemHeight}});
    }
    const QLayoutItem* last = lines.back().empty() ? nullptr : lines.back().back().item;
    int y = area.top();
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::vector<Placed>& line = lines[index];
        if (line.empty())
            continue;
        if (index > 0)
            y += lineSpacing_;
        int lineHeight = 0;
        for (const Placed& placed : line)
            lineHeight = std::max(lineHeight, placed.size.height());
        if (apply) {
            int x = area.left();
            for (const Placed& placed : line) {
                QPoint at(x, y + (lineHeight - placed.size.height()) / 2);
                // Alone on its line, the last item stays at the left.
                if (lastAtTrailingEdge_ && placed.item == last && line.size() > 1)
                    at.setX(area.left() + width - placed.size.width());
                placed.item->setGeometry(QRect(at, placed.size));
                x += placed.size.width() + spacing();
            }
        }
        y += lineHeight;
    }
    // Margins are added back because Qt expects a layout's height for a width to include them.
    return y - area.top() + margins.top() + margins.bottom();
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const {
    // A wrapping QLabel of its own accord proposes a block a few words wide; the text on one line instead, as
    // the label measures it, so that given this width it does not wrap.
    const QMargins margins = contentsMargins();
    // The huge rectangle gives word wrap no reason to break, so with line breaks in the text the
    // longest line sets the width.
    const int oneLine = fontMetrics().boundingRect(QRect(0, 0, 100000, 1000), int(alignment()) | Qt::TextWordWrap, text()).width();
    const int width = oneLine + margins.left() + margins.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

} // namespace velto

#include "moc_reflowing_layout.cpp"
