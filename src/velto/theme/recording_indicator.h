#pragma once

#include "base/scheduler.h"
#include "velto/theme/theme_color.h"

#include <QRect>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace velto {

class PillDot;
class ThemeManager;
class VisualEffectView;
class WorkScreen;

// The small pill near the top of the screen that tells what a feature is doing: recording with a running
// clock, busy, or a short message that goes away by itself. Dictation, polish and clipboard history each
// own one. It never takes the focus and lets clicks through; its panel is built anew on each show after a
// hide, so it takes the overlay look current at that moment.
class RecordingIndicator final {
public:
    // The pill shows on the screen where the user works, as `screens` finds it.
    RecordingIndicator(ThemeManager& theme, Scheduler& scheduler, const WorkScreen& screens);
    ~RecordingIndicator();
    RecordingIndicator(const RecordingIndicator&) = delete;
    RecordingIndicator& operator=(const RecordingIndicator&) = delete;

    // Red pulsing dot and a clock that counts from 0:00.
    void showRecording();
    // Blue pulsing dot and the text.
    void showBusy(const QString& text);
    // Steady green dot (orange for an error) and the text; hides itself after 1.5 s (3.0 s for an error).
    void showMessage(const QString& text, bool isError);
    // Removes the pill at once.
    void hide();

    // The shown window; null while hidden.
    QWidget* panel() const { return panel_.get(); }
    // The whole text; the pill shows it on one line, cut at the end where the screen is too narrow.
    QString text() const;
    // The text as the pill shows it; empty before the first show.
    QString shownText() const;
    SystemColor dotColor() const { return dotColor_; }
    bool isPulsing() const;
    bool isClockRunning() const { return clock_.isPending(); }

    // Where a pill whose label is `labelWidth` wide goes on a screen with this visible frame: its width
    // rounded up plus room for the dot, but never wider than the frame less a margin on each side; 30 high,
    // centred, its top 50 below the top of the frame.
    static QRect frameFor(const QRect& visibleFrame, double labelWidth);

private:
    void show(SystemColor dotColor, bool pulsing);
    void startClock();
    void updateClock();
    void resize();
    // The label and the dot, made the first time the pill shows: an agent whose features never show it makes
    // no widget for it.
    void makeParts();
    void makePanel();
    void dropPanel();

    ThemeManager& theme_;
    Scheduler& scheduler_;
    const WorkScreen& screens_;
    std::unique_ptr<QWidget> panel_;
    // The pill's background, owned by the panel.
    VisualEffectView* content_ = nullptr;
    std::unique_ptr<QLabel> label_;
    std::unique_ptr<PillDot> dot_;
    WorkItem clock_;
    WorkItem hideLater_;
    QString text_;
    Clock::TimePoint startedAt_;
    SystemColor dotColor_ = SystemColor::red;
};

} // namespace velto
