#pragma once

#include "velto/config/key_types.h"
#include "velto/config/voice_config.h"

#include <QString>

#include <functional>

namespace velto {

// Voice dictation as the agent's shell drives it: started and stopped by gestures, hot keys, leader mode and
// hold-to-talk, each by its own rule here, cancelled by Escape, and handing its transcript on through hooks.
// Main thread only.
class Dictation {
public:
    enum class State { idle, recording, transcribing };

    struct Hooks {
        // Escape must be swallowed and reported (true) or left alone again (false).
        std::function<void(bool capture)> captureEscape;
        // Turns a transcript into the text to deliver; calls `done` on the main thread, once.
        std::function<void(const QString& transcript, std::function<void(const QString& text)> done)>
            transform;
        // Whether `transform` is to be used for the next transcript.
        std::function<bool()> willTransform;
        // A transcript was delivered.
        std::function<void(const QString& transcript)> onTranscript;
    };

    virtual ~Dictation() = default;

    virtual State state() const = 0;
    virtual const VoiceConfig& config() const = 0;
    // Takes a new voice section; a running dictation goes on with it.
    virtual void setConfig(const VoiceConfig& config) = 0;
    virtual void setHooks(Hooks hooks) = 0;

    // Starts a dictation when possible; a refusal is shown in the status pill.
    virtual void start() = 0;
    // Ends the recording and delivers the transcript.
    virtual void stop() = 0;
    // A modifier gesture: starts or stops the dictation when it is this feature's trigger; true when it was.
    virtual bool handle(const KeyGesture& gesture) = 0;
    // The voice hot key: starts a dictation unless one ended a moment ago, or stops the recording; nothing
    // while it transcribes, nor while the section is off or names no hot key.
    virtual void hotKeyPressed() = 0;
    // Hold-to-talk: holding the key starts an idle dictation while hold-to-talk is on, and releasing it stops
    // the recording that holding started; a dictation already transcribing goes on.
    virtual void pushToTalkStarted() = 0;
    virtual void pushToTalkEnded() = 0;
    // Throws the running recording or transcription away; nothing while idle.
    virtual void cancel() = 0;
};

} // namespace velto
