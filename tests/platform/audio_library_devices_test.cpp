// The audio service of a program whose audio library is missing, as in an installation that lost the file: the
// test program has no audio library beside it.
#include "platform/linux/audio_library_devices.h"

#include "support/expected_messages.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(AudioLibraryDevices, WithoutItsLibraryThereIsNoInputAndPlayingSaysWhy) {
    const test::ExpectMessages loaderWarning({QStringLiteral("Velto cannot load its audio library")});
    AudioLibraryDevices devices;
    EXPECT_EQ(devices.openDefaultInput(), nullptr);

    const QByteArray silence(3200, '\0');
    const std::optional<QString> played = devices.play(silence, {16000, 1, AudioFormat::Sample::int16});
    ASSERT_TRUE(played);
    EXPECT_TRUE(played->startsWith("Velto cannot load its audio library: ")) << played->toStdString();
    EXPECT_TRUE(played->contains("libvelto_audio.so")) << played->toStdString();

    QString error;
    EXPECT_EQ(devices.startPlaying(silence, {16000, 1, AudioFormat::Sample::int16}, [](const auto&) {}, &error),
              nullptr);
    EXPECT_EQ(error, *played);
}

} // namespace
} // namespace velto
