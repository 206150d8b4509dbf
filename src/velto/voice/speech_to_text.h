#pragma once

#include "velto/cloud/call_handle.h"
#include "velto/voice/eleven_labs.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace velto {

struct VoiceConfig;

// One streaming session with the realtime speech service while the user speaks.
class StreamingSpeech {
public:
    using TextHandler = std::function<void(const QString& text)>;
    // What the service reports, on the owner's thread.
    struct Handlers {
        // The service's current guess of the segment under way.
        TextHandler onPartial;
        // A finished segment.
        TextHandler onCommitted;
        // The service or the connection failed; the session is closed.
        TextHandler onError;
    };

    virtual ~StreamingSpeech() = default;

    // Any thread may call, the capture thread does; chunks go out in the order of the calls.
    virtual void sendAudio(const QByteArray& chunk) = 0;
    // Commits the rest and calls `done` once with the last segment, empty when none came in time.
    virtual void finish(TextHandler done) = 0;
    // Closes the session; a waiting finish() gets an empty text.
    virtual void cancel() = 0;
};

// The routes from speech to text, as dictation uses them: the upload client in the program,
// a fake in tests.
class SpeechToText {
public:
    using Completion = ElevenLabs::Completion;

    virtual ~SpeechToText() = default;

    // Uploads `pcm`; `done` runs once on the owner's thread, unless the handle is dropped first.
    virtual CallHandle transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig& config,
                                  Completion done) = 0;
    // Warms the connection while the user speaks.
    virtual void preconnect() = 0;
    // Opens a streaming session: connecting starts at once and chunks sent before it is open wait for it.
    virtual std::shared_ptr<StreamingSpeech> openSession(const QString& key, const VoiceConfig& config,
                                                         StreamingSpeech::Handlers handlers) = 0;
};

} // namespace velto
