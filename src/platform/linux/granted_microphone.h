#pragma once

#include "platform/microphone.h"

namespace velto {

// Linux has no per-application microphone permission, so access is always granted; whether there is an
// input to record is for the recorder to find out when it opens the audio server's default source.
class GrantedMicrophone final : public Microphone {
public:
    Access access() const override { return Access::Granted; }
    // Answers at once, on the calling thread.
    void requestAccess(std::function<void(bool granted)> answer) override { answer(true); }
};

} // namespace velto
