#pragma once

#include "velto/config/tmux_pip_config.h"
#include "velto/tmux_pip/tmux_ansi_parser.h"

#include <QAbstractButton>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QScreen;
class QTextEdit;

namespace velto {

// A small round button of the panel: a dark translucent circle with a light symbol, known by its tool tip.
class PiPActionButton final : public QAbstractButton {
public:
    PiPActionButton(const QString& symbolName, const QString& toolTip, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Drawn by the program's symbol painter; a name it does not know shows no symbol.
    QString symbolName_;
};

// The floating window of tmux picture-in-picture: a rounded, nearly opaque dark panel that stays above
// other windows without taking the focus, with a green header line, the pane's text without wrapping or
// scroll bars, and a close and an expand button that fade in while the pointer is over it. The user drags
// it anywhere (or resizes it from its edges); when the drag ends it glides to the nearest screen corner and
// stays pinned there. A double click outside the buttons, or the expand button, calls `onExpand`; the close
// button calls `onClose`. Its colours are fixed: it does not follow the overlay look.
class TmuxPiPPanel final : public QWidget {
public:
    // `frame` is the panel's rectangle in screen coordinates.
    TmuxPiPPanel(const QRect& frame, std::function<void()> onClose, std::function<void()> onExpand);
    ~TmuxPiPPanel() override;
    TmuxPiPPanel(const TmuxPiPPanel&) = delete;
    TmuxPiPPanel& operator=(const TmuxPiPPanel&) = delete;

    PiPCorner pinnedCorner() const { return pinnedCorner_; }
    void setPinnedCorner(PiPCorner corner) { pinnedCorner_ = corner; }

    // Sets the header to "● TMUX: " + session + " [" + window + "]", shown as plain text.
    void setHeader(const QString& session, const QString& window);
    QString headerText() const;
    // Replaces the whole text in one step and scrolls to its end.
    void setText(const StyledText& text);
    QString text() const;

    // The panel's position in `corner` of the screen's visible frame, at its current size.
    QPoint targetOrigin(PiPCorner corner, const QScreen& screen) const;
    // Moves the panel to `corner` of its screen (else the main screen), at once or with a short glide;
    // nothing without a screen. The pinned corner stays as it is.
    void snapToCorner(PiPCorner corner, bool animated);
    // Pins the corner nearest to the panel's centre and glides there.
    void snapToNearestCorner();
    // Where the panel no longer lies whole on a screen (the one it was left on went away or shrank): moves it
    // at once to its pinned corner of the screen nearest to it. A shown panel does this by itself whenever
    // the screens change.
    void keepOnScreen();

    PiPActionButton& closeButton() const { return *closeButton_; }
    PiPActionButton& expandButton() const { return *expandButton_; }
    QTextEdit& textView() const { return *textView_; }
    // True while the panel glides to a corner.
    bool isGliding() const { return glide_.state() == QAbstractAnimation::Running; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool handleMouse(const QMouseEvent& event);
    Qt::Edges edgesAt(const QPoint& position) const;
    QScreen* currentScreen() const;
    void followScreen(QScreen* screen);
    void fadeButtons(double opacity, int durationMs);

    std::function<void()> onClose_;
    std::function<void()> onExpand_;
    PiPCorner pinnedCorner_ = PiPCorner::bottomRight;
    // The press that may become a drag or a resize: where the pointer and the panel were at that moment.
    QPointF initialMouseLocation_;
    QRect initialFrame_;
    bool isPressed_ = false;
    bool isDraggingWindow_ = false;
    // The edges being dragged while the panel is resized; none otherwise.
    Qt::Edges resizeEdges_;

    QLabel* headerLabel_;
    QTextEdit* textView_;
    PiPActionButton* closeButton_;
    PiPActionButton* expandButton_;
    QParallelAnimationGroup fade_;
    QPropertyAnimation glide_;
};

} // namespace velto
