#pragma once

#include <QLabel>
#include <QLayout>

#include <vector>

namespace velto {

// Lays its items out left to right and starts a new line where the next one does not fit, so that a row of
// controls shows whole in a narrow pane: the texts of the longer languages take the room they need instead
// of being cut. Items keep their preferred width (at most the layout's) and are centred in their line's
// height; an item that wraps its own content gets the height it needs at its width.
class ReflowingLayout final : public QLayout {
public:
    // `spacing` apart on a line, `lineSpacing` between lines. With `lastAtTrailingEdge`, the last item goes
    // to the right end of its line while it shares that line: a setting row's control, whose line keeps
    // the heading at the left and the control at the right until the two no longer fit side by side.
    ReflowingLayout(int spacing, int lineSpacing, bool lastAtTrailingEdge = false, QWidget* parent = nullptr);
    ~ReflowingLayout() override;
    ReflowingLayout(const ReflowingLayout&) = delete;
    ReflowingLayout& operator=(const ReflowingLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    // Places the items in `rect` (only measures without `apply`); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
    int lineSpacing_;
    bool lastAtTrailingEdge_;
    // The last height asked for, by width: a pane asks for the same width many times while it settles.
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};

// A plain-text label that prefers its text on one line and wraps it at word boundaries only when given less
// room: a row's title that must neither be cut in a narrow pane nor break early in a wide one.
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

} // namespace velto
