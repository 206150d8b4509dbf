#pragma once

#include "velto/config/polish_config.h"

#include <QString>

#include <functional>

namespace velto {

// The application identifier of the focused application → how polished text is delivered there.
using TextModeProvider = std::function<TextMode(const QString& bundleId)>;

// Text polish as the agent's shell drives it: triggered by a gesture, a hot key or leader mode, cancelled by
// Escape, and polishing dictation transcripts. Main thread only.
class TextPolish {
public:
    virtual ~TextPolish() = default;

    virtual const PolishConfig& config() const = 0;
    virtual void setConfig(const PolishConfig& config) = 0;
    // Receives true while Escape must be swallowed and reported, false when it is left alone again.
    virtual void setCaptureEscape(std::function<void(bool capture)> captureEscape) = 0;

    // Polishes the selection, or opens the floating box.
    virtual void trigger() = 0;
    // Stops a running polish and closes the floating box.
    virtual void cancel() = 0;
    // Whether a dictation's transcripts are polished before they are delivered: polish, its AI and polishing
    // after dictation are all on.
    virtual bool polishesTranscripts() const = 0;
    // Polishes a transcript and calls `done` on the main thread with the result, once: the transcript
    // itself on an error or when transcripts are not polished.
    virtual void polishTranscript(const QString& transcript,
                                  std::function<void(const QString& text)> done) = 0;
    // A polish is under way or its floating box is open.
    virtual bool isBusy() const = 0;
};

} // namespace velto
