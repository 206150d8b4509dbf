#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "platform/focused_application.h"
#include "velto/polish/floating_box.h"
#include "velto/polish/polish_service.h"
#include "velto/polish/text_polish.h"
#include "velto/theme/recording_indicator.h"
#include "velto/theme/work_screen.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace velto {

class AccessibilityTrust;
class Selection;
class TextInserter;
class ThemeManager;

// What text polish works with.
struct PolishServices {
    // The focused application and its selected text.
    Selection& selection;
    // Puts the result into the focused application.
    TextInserter& inserter;
    // Polish needs the right to post synthetic input.
    const AccessibilityTrust& accessibility;
    // The window under the box, which gets the focus back when the box closes.
    FocusedApplication& focus;
    // The route to a polished text.
    PolishService& service;
    // The look of the box and the status pill.
    ThemeManager& theme;
    // The delays before an insertion and the pill's timers.
    Scheduler& scheduler;
    // Where the box and the status pill show.
    const WorkScreen& screens = WorkScreen::underThePointer();
    // The text of a key of the program's texts in the user's language, for what the pill tells.
    std::function<QString(const QString& key)> texts = {};
};

// The text polish feature: a trigger polishes the text selected in the focused application and puts the
// result in its place, or, in applications set to the box mode (terminals and the like), opens the floating
// box for a text that is polished and then inserted. With changes shown, the result first waits in the box
// as a word diff. With AI off the box still works and only tidies spaces. Created once by the app shell.
// Main thread only.
class PolishController final : public TextPolish {
public:
    enum class State {
        idle,
        // The selection is being read.
        reading,
        // A selection is being polished; the pill says so.
        polishing,
        // The box is open.
        box,
    };

    // The text around the caret that stands in for an empty selection: this far back and ahead.
    static constexpr qsizetype contextLookback = 300;
    static constexpr qsizetype contextLookahead = 100;
    // After the box closes the text goes in no sooner than this, once the window underneath has the focus
    // again; when it does not have it by the deadline, the text is left on the clipboard instead. A window
    // manager held up by a busy machine gives the focus back seconds late: the text only ever goes into that
    // window, so waiting as long as a paste waits to be served costs nothing.
    static constexpr Scheduler::Duration insertDelay{120};
    static constexpr Scheduler::Duration refocusDeadline{5000};
    static constexpr Scheduler::Duration refocusPoll{20};

    static const QString needsAccessibilityMessage;
    // The key of the message of a trigger while polish is switched off, which only leader mode's command
    // can send: the user chose polish and is told why nothing happens.
    static const QString switchedOffMessageKey;

    PolishController(PolishConfig config, TextModeProvider textMode, PolishServices services);
    ~PolishController() override;
    PolishController(const PolishController&) = delete;
    PolishController& operator=(const PolishController&) = delete;

    const PolishConfig& config() const override { return config_; }
    // Takes effect at the next trigger; the owner cancels what is under way when polish is switched off.
    void setConfig(const PolishConfig& config) override { config_ = config; }
    void setCaptureEscape(std::function<void(bool capture)> captureEscape) override {
        captureEscape_ = std::move(captureEscape);
    }
    void trigger() override;
    void cancel() override;
    bool polishesTranscripts() const override;
    void polishTranscript(const QString& transcript, std::function<void(const QString& text)> done) override;
    // A selection read or a polish is under way, the box is open, or its text still waits to go in: a
    // restart now would lose the user's text.
    bool isBusy() const override { return state_ != State::idle || pendingInsert_.isPending(); }

    State state() const { return state_; }
    // The box, made the first time it is needed: its editor and labels load the fonts, which an agent that
    // never opens the box does without.
    FloatingBox& box();
    RecordingIndicator& indicator() { return indicator_; }

    // The box's status line: which route and model a polish would take now.
    QString statusLine() const;

private:
    void readSelection();
    void selectionRead(std::optional<QString> text);
    void polishSelection(const QString& text);
    void submit(const QString& typed);
    void rejectDiff();
    void openBox(const QString& text);
    void closeBox();
    void closeAndInsert(const QString& text);
    void insertWhenRefocused(const QString& text, std::optional<WindowHandle> window,
                             Clock::TimePoint deadline);
    void insertNow(const QString& text);
    void setCaptureEscape(bool capture);
    std::optional<PolishService::Route> route() const { return services_.service.route(); }
    QString focusedBundleId() const;
    bool isBoxOpen() const { return box_ && box_->isOpen(); }

    PolishConfig config_;
    TextModeProvider textMode_;
    PolishServices services_;
    State state_ = State::idle;
    std::unique_ptr<FloatingBox> box_;
    RecordingIndicator indicator_;
    // The one job under way: the selection read or a polish request. Dropping it abandons the job; its
    // callback never runs afterwards.
    std::optional<CallHandle> task_;
    QString original_;
    QString polished_;
    bool diffFromSelection_ = false;
    std::function<void(bool capture)> captureEscape_;
    // The transcript polishes in flight, each dropped when it reports.
    std::map<quint64, CallHandle> transcriptCalls_;
    quint64 nextTranscriptCall_ = 0;
    // The window that had the focus when the box opened.
    std::optional<WindowHandle> underBox_;
    // The insertion waiting for the window underneath.
    WorkItem pendingInsert_;
    // A paste still saving the user's clipboard tells nothing once the controller is gone.
    CallbackGuard pasting_;
};

} // namespace velto
