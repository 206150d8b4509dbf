/*
 * Drives AudioRecorder against a fake set of audio devices, so that each test picks the input
 * format or start error and feeds samples by hand. The data is checked at two ends: the pieces
 * given to the handler while recording, and the whole recording that stop() returns. Both must
 * hold the same bytes after a normal stop. The count of open captures shows whether failure,
 * restart, cancel and destruction each release the device.
 */
#include "velto/voice/audio_recorder.h"

#include "support/fake_audio_devices.h"
#include "support/recorded_pieces.h"

#include <gtest/gtest.h>

#include <thread>

namespace velto {
namespace {

using test::FakeAudioDevices;

// Each 16-bit sample holds its own frame number, low byte first: frame 300 becomes 0x2C 0x01. Up
// to 65536 frames no two samples are equal, so a lost, repeated or swapped piece breaks a
// comparison.
QByteArray counting(int frames) {
    QByteArray pcm;
    for (int i = 0; i < frames; ++i)
        pcm.append(static_cast<char>(i)).append(static_cast<char>(i >> 8));
    return pcm;
}

TEST(AudioRecorder, ReportsAMissingOrUnusableInput) {
    struct Case {
        const char* name;
        std::optional<AudioFormat> input;
        std::optional<QString> startError;
        AudioFailure kind;
        const char* description;
    };
    const Case cases[] = {
        {"no input", std::nullopt, std::nullopt, AudioFailure::noInput, "No microphone input available"},
        {"rate 0", AudioFormat{0, 2}, std::nullopt, AudioFailure::noInput, "No microphone input available"},
        {"no channels", AudioFormat{48000, 0}, std::nullopt, AudioFailure::noInput,
         "No microphone input available"},
        {"not started", AudioFormat{48000, 2}, QStringLiteral("Access denied"), AudioFailure::start,
         "Access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAudioDevices devices;
        devices.input = c.input;
        devices.startError = c.startError;
        AudioRecorder recorder(devices);
        const std::optional<Failure<AudioFailure>> error = recorder.start();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->message, QString::fromUtf8(c.description));
        EXPECT_EQ(devices.openCaptures(), 0);
        // A failed start leaves nothing to stop, and stop() must still be callable.
        EXPECT_EQ(recorder.stop(), QByteArray());
    }
}

TEST(AudioRecorder, StopGivesEverythingIncludingThePieceBetweenBuffers) {
    FakeAudioDevices devices;
    // This format comes out as it went in, which lets the test compare bytes.
    devices.input = AudioFormat{16000, 1, AudioFormat::Sample::int16};
    AudioRecorder recorder(devices);
    test::RecordedPieces pieces;
    ASSERT_FALSE(recorder.start(pieces.handler()));
    // One whole buffer goes on at once; the 904 frames after it wait for the stop.
    const QByteArray spoken = counting(5000);
    devices.speak(spoken);
    EXPECT_EQ(pieces.all(), spoken.left(4096 * 2));
    EXPECT_EQ(recorder.stop(), spoken);
    EXPECT_EQ(pieces.all(), spoken);
    EXPECT_EQ(devices.openCaptures(), 0);
}

TEST(AudioRecorder, ConvertsOnTheCaptureThreadAsTheAudioArrives) {
    FakeAudioDevices devices;
    AudioRecorder recorder(devices);
    test::RecordedPieces pieces;
    ASSERT_FALSE(recorder.start(pieces.handler()));
    // Two seconds of 48 kHz stereo in uneven pieces from a thread of their own.
    std::thread capture([&] {
        for (int piece = 0; piece < 60; ++piece)
            devices.speak(QByteArray(1600 * 4, static_cast<char>(piece)));
    });
    // All the audio must be in before stop(), or the size below would depend on timing.
    capture.join();
    const QByteArray pcm = recorder.stop();
    // 60 pieces of 1600 frames are 96000 frames, two seconds at 48 kHz; at 16 kHz mono that is
    // 32000 samples of two bytes.
    EXPECT_EQ(pcm.size(), 64000);
    EXPECT_EQ(pieces.all(), pcm);
}

TEST(AudioRecorder, StartingAgainClosesTheRunningRecordingFirst) {
    FakeAudioDevices devices;
    AudioRecorder recorder(devices);
    ASSERT_FALSE(recorder.start());
    ASSERT_FALSE(recorder.start());
    EXPECT_EQ(devices.openCaptures(), 1);
    recorder.cancel();
    EXPECT_EQ(devices.openCaptures(), 0);
    EXPECT_EQ(recorder.stop(), QByteArray());
}

TEST(AudioRecorder, CancelDropsTheRecording) {
    FakeAudioDevices devices;
    devices.input = AudioFormat{16000, 1, AudioFormat::Sample::int16};
    test::RecordedPieces pieces;
    {
        AudioRecorder recorder(devices);
        ASSERT_FALSE(recorder.start(pieces.handler()));
        // 100 frames are less than one 4096-frame buffer, so they are still pending at the cancel.
        devices.speak(counting(100));
        recorder.cancel();
        EXPECT_EQ(recorder.stop(), QByteArray());
        // Left running on purpose: the destructor has to close it.
        ASSERT_FALSE(recorder.start());
    }
    // The pending frames never reached the handler, and the recorder closed its recording when it went.
    EXPECT_EQ(pieces.all(), QByteArray());
    EXPECT_EQ(devices.openCaptures(), 0);
}

} // namespace
} // namespace velto
