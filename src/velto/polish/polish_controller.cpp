/*
 * Runs text polish as a small state machine: a trigger reads the selection and then polishes it or
 * opens the box, and the box's callbacks lead on to a polish, a diff, an insertion or a cancel.
 * task_ holds the job under way, and dropping it abandons that job; transcript polishes run beside
 * it in their own map and leave the state alone. Text from the box waits until the window
 * underneath has the focus again, while a polished selection without a diff goes in at once.
 * Escape is captured only while a selection is being polished, so every way out of that state has
 * to release it.
 */
#include "velto/polish/polish_controller.h"

#include "platform/accessibility_trust.h"
#include "velto/config/settings_route.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/polish/text_cleanup.h"
#include "velto/polish/text_diff.h"
#include "velto/polish/velto_cloud_ai.h"

#include <memory>

namespace velto {
namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

QString busyPillText(PolishService::Route route) {
    return route == PolishService::Route::cloud ? QStringLiteral("Cloud AI Polishing\u2026")
                                                : QStringLiteral("Polishing\u2026  Esc cancels");
}

QString busyBoxStatus(PolishService::Route route, const QString& model) {
    return route == PolishService::Route::cloud ? QStringLiteral("Cloud AI Polishing\u2026")
                                                : QStringLiteral("Polishing\u2026 \u00B7 ") + model;
}

QString diffStatus(PolishService::Route route, const QString& model) {
    return route == PolishService::Route::cloud ? QStringLiteral("Velto Cloud AI")
                                                : QStringLiteral("Changes \u00B7 ") + model;
}

} // namespace

const QString PolishController::switchedOffMessageKey = QStringLiteral("polish.switched_off");
const QString PolishController::needsAccessibilityMessage =
    QStringLiteral("Polish needs Accessibility (%1)").arg(settingsRoute(QStringLiteral("General")));

// PolishServices is copied, but most of its members are references, so the objects behind them
// must outlive the controller.
PolishController::PolishController(PolishConfig config, TextModeProvider textMode, PolishServices services)
    : config_(std::move(config))
    , textMode_(std::move(textMode))
    , services_(services)
    , indicator_(services.theme, services.scheduler, services.screens)
    , pendingInsert_(services.scheduler) {
}

PolishController::~PolishController() = default;

FloatingBox& PolishController::box() {
    // The callbacks are set once, when the box is made. isBoxOpen() looks at box_ directly, so
    // merely asking whether the box is open never creates it.
    if (!box_) {
        box_ = std::make_unique<FloatingBox>(services_.theme, services_.screens);
        box_->onSubmit = [this](const QString& typed) { submit(typed); };
        box_->onCancel = [this] { cancel(); };
        box_->onAccept = [this] { closeAndInsert(polished_); };
        box_->onReject = [this] { rejectDiff(); };
    }
    return *box_;
}

void PolishController::trigger() {
    if (!config_.enabled) {
        indicator_.showMessage(services_.texts(switchedOffMessageKey), /*isError=*/true);
        return;
    }
    // Has to come before the state test: with the box open the state is not idle, and the trigger
    // would be ignored instead of closing the box.
    if (isBoxOpen()) {
        cancel();
        return;
    }
    // A trigger during a selection read or a selection polish does nothing.
    if (state_ != State::idle)
        return;
    if (!services_.accessibility.isTrusted()) {
        indicator_.showMessage(needsAccessibilityMessage, /*isError=*/true);
        return;
    }
    // Started before the selection is read, so that the connection can be set up while the text is
    // being fetched.
    if (config_.ai)
        services_.service.preconnect();
    // Without a provider every application counts as replace mode.
    const TextMode mode = textMode_ ? textMode_(focusedBundleId()) : TextMode::replace;
    if (mode == TextMode::box) {
        state_ = State::box;
        openBox(QString());
        return;
    }
    state_ = State::reading;
    readSelection();
}

void PolishController::cancel() {
    // The job goes first, so that its callback cannot arrive after the state has been reset. The
    // pill is hidden only when leaving polishing, which leaves a message shown in another state
    // standing. A scheduled insertion and the transcript polishes are not touched.
    task_.reset();
    closeBox();
    if (state_ == State::polishing)
        indicator_.hide();
    state_ = State::idle;
    setCaptureEscape(false);
}

bool PolishController::polishesTranscripts() const {
    return config_.enabled && config_.ai && config_.afterVoice;
}

void PolishController::polishTranscript(const QString& transcript,
                                        std::function<void(const QString& text)> done) {
    if (!polishesTranscripts()) {
        done(transcript);
        return;
    }
    const quint64 id = nextTranscriptCall_++;
    // The empty handle goes in before the call, because the back end may answer inside polish().
    // The callback then erases this entry and the lookup below finds nothing; storing the handle
    // only afterwards would leave a finished call in the map.
    transcriptCalls_.emplace(id, CallHandle());
    CallHandle call = services_.service.polish(
        transcript, focusedBundleId(), config_,
        [this, id, transcript, done = std::move(done)](PolishService::Outcome outcome) {
            transcriptCalls_.erase(id);
            // A failed polish hands back the transcript as it was, without a message, so dictated
            // words are not lost.
            done(outcome.ok() ? outcome.value() : transcript);
        });
    // A back end that answered at once has nothing left to cancel.
    if (const auto pending = transcriptCalls_.find(id); pending != transcriptCalls_.end())
        pending->second = std::move(call);
}

QString PolishController::statusLine() const {
    // With no route available the optional is empty and unequal to cloud, so the configured model
    // is still named when AI is on.
    if (route() == PolishService::Route::cloud)
        return QStringLiteral("Velto Cloud AI \u00B7 Active");
    if (config_.ai)
        return QStringLiteral("AI polish \u00B7 ") + config_.model;
    return QStringLiteral("AI polish off \u00B7 whitespace tidy only");
}

void PolishController::readSelection() {
    // The flag makes the read cancellable: dropping task_ sets it to false, and a late answer is
    // then ignored. It is shared because the callback may outlive the controller, and it is tested
    // before the controller is used.
    auto current = std::make_shared<bool>(true);
    task_.emplace([current] { *current = false; });
    services_.selection.selectedText([this, current](std::optional<QString> text, const QString&) {
        if (*current)
            selectionRead(std::move(text));
    });
}

void PolishController::selectionRead(std::optional<QString> text) {
    task_.reset();
    if (!text || isBlank(*text))
        text = services_.selection.cursorBoundedContext(contextLookback, contextLookahead);
    if (state_ != State::reading)
        return;
    // Idle is set before the branches because polishSelection() returns without setting a state
    // when there is no route.
    state_ = State::idle;
    // Tested a second time, since the text around the caret can be missing or blank as well; the
    // box then opens empty.
    if (!text || isBlank(*text)) {
        state_ = State::box;
        openBox(QString());
    } else if (config_.ai) {
        polishSelection(*text);
    } else {
        state_ = State::box;
        openBox(*text);
    }
}

void PolishController::polishSelection(const QString& text) {
    const std::optional<PolishService::Route> via = route();
    if (!via) {
        indicator_.showMessage(VeltoCloudAI::noRouteMessage(), /*isError=*/true);
        return;
    }
    state_ = State::polishing;
    original_ = text;
    setCaptureEscape(true);
    indicator_.showBusy(busyPillText(*via));
    // A copy, so that a configuration changed during the request does not alter how its answer is
    // shown: showChanges and the model name stay those it was sent with.
    const PolishConfig settings = config_;
    task_.emplace(services_.service.polish(
        text, focusedBundleId(), settings,
        [this, text, settings, via = *via](PolishService::Outcome outcome) {
            task_.reset();
            if (!outcome.ok()) {
                // cancel() comes before the message because it hides the pill while the state is
                // polishing; the other way round it would hide the error.
                cancel();
                indicator_.showMessage(outcome.failure().message, /*isError=*/true);
                return;
            }
            if (state_ != State::polishing)
                return;
            setCaptureEscape(false);
            indicator_.hide();
            if (settings.showChanges) {
                polished_ = std::move(outcome).value();
                // Remembers that no editor came before this diff, so that rejectDiff() ends the
                // polish instead of going back to one.
                diffFromSelection_ = true;
                state_ = State::box;
                openBox(QString());
                box().showDiff(TextDiff::diff(text, polished_), diffStatus(via, settings.model));
                return;
            }
            state_ = State::idle;
            // No box has taken the focus on this path, so there is no window to wait for.
            insertNow(outcome.value());
        }));
}

void PolishController::submit(const QString& typed) {
    if (isBlank(typed)) {
        cancel();
        return;
    }
    if (!config_.ai) {
        closeAndInsert(TextCleanup::tidy(typed));
        return;
    }
    const std::optional<PolishService::Route> via = route();
    if (!via) {
        box().showEditing(std::nullopt, VeltoCloudAI::noRouteMessage());
        return;
    }
    // Kept for rejectDiff(). The state stays box during this request, so a trigger meanwhile
    // cancels it and closes the box, whereas one during a selection polish is ignored.
    original_ = typed;
    box().showBusy(busyBoxStatus(*via, config_.model), QStringLiteral("Esc cancel"));
    const PolishConfig settings = config_;
    task_.emplace(services_.service.polish(
        typed, focusedBundleId(), settings,
        [this, typed, settings, via = *via](PolishService::Outcome outcome) {
            task_.reset();
            if (!outcome.ok()) {
                // A failure leaves the box open with the typed text and the reason, so that the
                // user can submit it again.
                box().showEditing(typed, outcome.failure().message);
                return;
            }
            if (state_ != State::box)
                return;
            if (settings.showChanges) {
                polished_ = std::move(outcome).value();
                diffFromSelection_ = false;
                box().showDiff(TextDiff::diff(typed, polished_), diffStatus(via, settings.model));
                return;
            }
            closeAndInsert(outcome.value());
        }));
}

void PolishController::rejectDiff() {
    // A rejected selection diff inserts nothing, so the selected text stays as it was. Text typed
    // into the box returns to the editor for another attempt.
    if (diffFromSelection_) {
        cancel();
        return;
    }
    box().showEditing(original_, statusLine());
}

void PolishController::openBox(const QString& text) {
    // Recorded only while the box is closed: once it is open, the focused window may be the box
    // itself.
    if (!isBoxOpen())
        underBox_ = services_.focus.focusedWindow();
    box().open(text, statusLine());
}

void PolishController::closeBox() {
    if (!isBoxOpen())
        return;
    box().close();
    // underBox_ keeps its value after the close, because closeAndInsert() reads it next to know
    // which window to wait for.
    if (underBox_)
        services_.focus.focusWindow(*underBox_);
}

void PolishController::closeAndInsert(const QString& text) {
    closeBox();
    state_ = State::idle;
    // The deadline counts from the close, not from the first check. In the scheduler's units the
    // checks fall at about 120, 140, 160 and so on, and the first one at or past 5000 gives up.
    // The text is captured by value, since the caller may pass polished_, which a later polish
    // overwrites.
    const Clock::TimePoint deadline = services_.scheduler.clock().now() + refocusDeadline;
    pendingInsert_.schedule(insertDelay, [this, text, deadline, window = underBox_] {
        insertWhenRefocused(text, window, deadline);
    });
}

void PolishController::insertWhenRefocused(const QString& text, std::optional<WindowHandle> window,
                                           Clock::TimePoint deadline) {
    // The paste goes to whichever window has the focus: only the one the box was opened over will do.
    if (!window || services_.focus.focusedWindow() == window) {
        insertNow(text);
        return;
    }
    // The focus is tested before the deadline, so a window that is back by the last check still
    // gets the text.
    if (services_.scheduler.clock().now() >= deadline) {
        services_.inserter.copy(text);
        indicator_.showMessage(Clipboard::focusNotBackMessage, /*isError=*/true);
        return;
    }
    pendingInsert_.schedule(refocusPoll,
                            [this, text, window, deadline] { insertWhenRefocused(text, window, deadline); });
}

void PolishController::insertNow(const QString& text) {
    services_.inserter.insert(text, [this, alive = pasting_.ticket()](TextInserter::Outcome outcome,
                                                                    const QString& whyNot) {
        // The ticket is tested first, so that the indicator is not reached once the controller is
        // gone. A successful paste says nothing; any other outcome shows its reason.
        if (!alive.valid() || outcome == TextInserter::Outcome::pasted)
            return;
        indicator_.showMessage(whyNot, /*isError=*/true);
    });
}

void PolishController::setCaptureEscape(bool capture) {
    if (captureEscape_)
        captureEscape_(capture);
}

QString PolishController::focusedBundleId() const {
    // Empty both when no application has the focus and when the focused one has no bundle
    // identifier.
    const std::optional<ApplicationTarget> application = services_.selection.focusedApp();
    return application && application->bundleId ? *application->bundleId : QString();
}

} // namespace velto
