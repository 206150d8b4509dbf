#pragma once

#include "velto/cloud/call_handle.h"
#include "velto/voice/eleven_labs.h"

#include <QByteArray>
#include <QString>

namespace velto {

struct VoiceConfig;

// The route from a finished recording to its text, as dictation uses it: the upload client in the program,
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
};

} // namespace velto
