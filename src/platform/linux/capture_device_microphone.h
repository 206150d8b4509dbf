#pragma once

#include "platform/microphone.h"

#include <QString>

namespace velto {

// Linux has no per-application microphone permission: access is granted when the machine has an audio
// capture device, and denied (with nothing to ask) when it has none.
class CaptureDeviceMicrophone final : public Microphone {
public:
    Access access() const override;
    // Answers at once, on the calling thread.
    void requestAccess(std::function<void(bool granted)> answer) override;
};

// True when ALSA lists a capture device: a capture node "pcmC<card>D<device>c" in `deviceFolder`, or a
// "capture" entry in the kernel's PCM list `pcmList`.
bool hasCaptureDevice(const QString& deviceFolder = QStringLiteral("/dev/snd"),
                      const QString& pcmList = QStringLiteral("/proc/asound/pcm"));

} // namespace velto
