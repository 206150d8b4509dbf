/*
 * Checks that a capture device is found either by a node such as pcmC1D2c or by a capture entry in
 * the kernel's PCM list, with both made in a temporary home so that the machine's own sound
 * hardware plays no part.
 */
#include "platform/linux/capture_device_microphone.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(CaptureDeviceMicrophone, CaptureDeviceIsFoundByItsNodeOrTheKernelsList) {
    struct Case {
        const char* name;
        QStringList nodes;
        QByteArray pcmList;
        bool expected;
    };
    const Case cases[] = {
        {"capture node", {"controlC0", "pcmC0D0p", "pcmC1D2c"}, {}, true},
        {"playback only", {"controlC0", "pcmC0D0p"}, "00-00: ALC : ALC Analog : playback 1\n", false},
        {"listed capture", {}, "00-00: ALC : ALC Analog : playback 1 : capture 1\n", true},
        {"no sound at all", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        for (const QString& node : c.nodes)
            home.write(QStringLiteral("snd/") + node, {});
        // Empty values write nothing, so the last case has neither nodes nor a list file and must
        // still answer false.
        if (!c.pcmList.isEmpty())
            home.write(QStringLiteral("pcm"), c.pcmList);
        EXPECT_EQ(hasCaptureDevice(home.file(QStringLiteral("snd")), home.file(QStringLiteral("pcm"))),
                  c.expected);
    }
}

} // namespace
} // namespace velto
