/*
 * Checks the path from a sound file or raw frames to 16 kHz mono 16-bit samples, by size, by
 * frequency and, where the result is known exactly, byte by byte. The file tests write into a
 * temporary home and go through convertFile; the others build a converter with create, feed it
 * with convert and collect the output with finish, in that order. Failing files are checked for
 * both the kind of failure and its text.
 */
#include "velto/voice/pcm_converter.h"

#include "support/audio_samples.h"
#include "support/temp_home.h"
#include "velto/voice/voiceprint_shield.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <thread>

namespace velto {
namespace {

using test::TempHome;

// An empty array alone does not tell a failed conversion from an empty recording, so a failure is
// also recorded against the running test.
QByteArray converted(const QString& path) {
    const AudioResult result = PCMConverter::convertFile(path);
    if (!result) {
        ADD_FAILURE() << result.failure().message.toStdString();
        return {};
    }
    return result.value();
}

QByteArray wav(const QByteArray& pcm, qint32 rate, qint16 channels = 1) {
    return VoiceprintShield::makeWAV(pcm, rate, channels, 16).value();
}

// The list lives only for the call, so the array takes a copy of the floats, four bytes each in
// the machine's own byte order.
QByteArray bytesOf(std::initializer_list<float> samples) {
    return QByteArray(reinterpret_cast<const char*>(std::data(samples)),
                      static_cast<qsizetype>(samples.size() * 4));
}

// A view that owns nothing: the array must outlive it. A temporary passed inline lasts until the
// end of that statement.
std::span<const std::byte> framesOf(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

TEST(PCMConverter, BringsSoundFilesOfEveryKindTo16kHzMono) {
    struct Case {
        const char* file;
        const char* rate;
        const char* channels;
    };
    const Case cases[] = {
        {"tone.wav", "48000", "2"}, {"tone.aiff", "44100", "1"},  {"tone.flac", "22050", "2"},
        {"tone.ogg", "48000", "2"}, {"tone24.wav", "96000", "1"},
    };
    TempHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = home.file(c.file);
        QStringList arguments{"-n", "-r", c.rate, "-c", c.channels};
        // sox applies format options to the file named after them, so -b must be in the list
        // before the path is added.
        if (QString::fromLatin1(c.file).startsWith("tone24"))
            arguments << "-b"
                      << "24";
        ASSERT_TRUE(test::runTool("sox", arguments << path << "synth"
                                                   << "1"
                                                   << "sine"
                                                   << "440"
                                                   << "vol"
                                                   << "0.5"));
        const QByteArray pcm = converted(path);
        // One second at 16,000 samples of two bytes is 32,000 bytes; the end may be off by 64
        // samples.
        EXPECT_NEAR(pcm.size(), 32000, 128);
        EXPECT_NEAR(test::frequencyOf(pcm), 440, 4.4);
    }
}

TEST(PCMConverter, Passes16kHzMono16BitSamplesThroughUnchanged) {
    TempHome home;
    QByteArray pcm = test::tone(1234, 0.5);
    // The extremes, too: no scaling on the way may touch them.
    pcm.append(QByteArray::fromHex("0080ff7f0100ffff"));
    // Rate, channel count and sample size already match the output, so the test can ask for equal
    // bytes instead of a tolerance.
    home.write("speech.wav", wav(pcm, 16000));
    EXPECT_EQ(converted(home.file("speech.wav")), pcm);
}

TEST(PCMConverter, AveragesTheChannels) {
    TempHome home;
    const QByteArray left = test::tone(500, 1);
    QByteArray stereo;
    // Two bytes are one sample: each left sample is followed by a zero one for the right, which
    // makes frames of four bytes.
    for (qsizetype i = 0; i < left.size(); i += 2)
        stereo.append(left.mid(i, 2)).append(2, '\0');
    home.write("left.wav", wav(stereo, 16000, 2));
    const QByteArray mono = converted(home.file("left.wav"));
    ASSERT_EQ(mono.size(), left.size());
    // Each sample is the rounded half of the left one: the silent right channel does not silence the left.
    for (qsizetype i = 0; i < mono.size(); i += 2) {
        const double expected = qFromLittleEndian<qint16>(left.constData() + i) / 2.0;
        // A left sample of 1001 halves to 500.5, so 500 and 501 both pass: the test does not fix
        // which way a tie goes.
        ASSERT_NEAR(qFromLittleEndian<qint16>(mono.constData() + i), expected, 0.5) << i;
    }
}

TEST(PCMConverter, ReportsFilesItCannotConvert) {
    TempHome home;
    // No samples at all still make a valid recording: converted() would record a failure if this
    // file were refused.
    home.write("empty.wav", wav({}, 16000));
    EXPECT_EQ(converted(home.file("empty.wav")), QByteArray());

    // A header that promises a second and data that holds a tenth of one: the header is not believed.
    const QByteArray pcm = test::tone(700, 1);
    home.write("cut.wav", wav(pcm, 16000).left(44 + 3200));
    home.write("notes.txt", "This is not a sound.\n");
    home.write("slow.wav", wav(pcm, 1));
    // 33 channels of two bytes make a frame of 66, so these are four whole frames and the channel
    // count is what gets refused.
    home.write("wide.wav", wav(QByteArray(66 * 4, '\0'), 16000, 33));
    struct Case {
        const char* file;
        AudioFailure kind;
        const char* description;
    };
    const Case cases[] = {
        {"notes.txt", AudioFailure::unreadable, "Format not recognised."},
        {"missing.wav", AudioFailure::unreadable, "No such file or directory"},
        {"cut.wav", AudioFailure::unreadable, "The WAV header announces 32 KB, but the file holds 3 KB"},
        {"slow.wav", AudioFailure::format,
         "The file couldn\u2019t be opened because it isn\u2019t in the correct format."},
        {"wide.wav", AudioFailure::format,
         "The file couldn\u2019t be opened because it isn\u2019t in the correct format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const AudioResult result = PCMConverter::convertFile(home.file(c.file));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, c.kind);
        EXPECT_EQ(result.failure().message, QString::fromUtf8(c.description));
    }
}

TEST(PCMConverter, RefusesAFileLongerThanTwoHoursBeforeConvertingIt) {
    TempHome home;
    struct Case {
        const char* file;
        // The length of the sample data. At 32,000 bytes a second, two hours are 230,400,000
        // bytes; the second case is one sample of two bytes beyond that.
        quint32 dataBytes;
    };
    // Sparse files: the header tells their length, and nothing is read to find it.
    const Case cases[] = {
        {"two-gigabytes.wav", 2'000'000'000u},
        {"a-sample-past-two-hours.wav", 2u * (16000u * 7200u + 1u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QByteArray header = wav({}, 16000);
        ASSERT_EQ(header.size(), 44);
        // The RIFF size at offset 4 counts what follows it, 36 more header bytes and the data; the
        // size of the data alone stands at offset 40.
        qToLittleEndian<quint32>(36 + c.dataBytes, header.data() + 4);
        qToLittleEndian<quint32>(c.dataBytes, header.data() + 40);
        home.write(c.file, header);
        QFile file(home.file(c.file));
        // The file must really be as long as its header says: a shorter one is reported as
        // unreadable, as cut.wav shows, and not as too long.
        ASSERT_TRUE(file.resize(44 + qint64(c.dataBytes)));

        const AudioResult result = PCMConverter::convertFile(home.file(c.file));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, AudioFailure::tooLong);
        EXPECT_EQ(result.failure().message,
                  "The audio is longer than 2 hours, the most that is transcribed at once");
    }
}

TEST(PCMConverter, RoundsAndClampsFloatSamples) {
    const std::unique_ptr<PCMConverter> converter =
        PCMConverter::create({16000, 1, AudioFormat::Sample::float32});
    ASSERT_TRUE(converter);
    // Full scale is 32768: 0.25 becomes 8192, and 1.6 steps round to 2 where cutting off would
    // give 1. 1.0 would be 32768, one more than a qint16 holds, so it becomes 32767, while -1.0
    // fits exactly.
    converter->convert(framesOf(bytesOf({0.25f, 1.6f / 32768, -1.6f / 32768, 1.0f, -1.0f, 3.0f, -3.0f})));
    const qint16 expected[] = {8192, 2, -2, 32767, -32768, 32767, -32768};
    EXPECT_EQ(converter->finish(), QByteArray(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(PCMConverter, RefusesFormatsOutsideItsRange) {
    for (const AudioFormat& format : {AudioFormat{999, 1}, AudioFormat{768001, 1}, AudioFormat{0, 1},
                                      AudioFormat{48000, 0}, AudioFormat{48000, 33}}) {
        SCOPED_TRACE(format.sampleRate);
        EXPECT_FALSE(PCMConverter::create(format));
    }
    // The upper limits themselves are accepted.
    EXPECT_TRUE(PCMConverter::create({768000, 32, AudioFormat::Sample::float32}));
}

TEST(PCMConverter, HandsOnEveryConvertedPieceInOrder) {
    // 48 kHz stereo, converted on another thread in buffers of 4096 frames, then finished.
    const QByteArray mono = test::tone(300, 2, 48000);
    QByteArray stereo;
    // The same sample goes to both sides, so averaging them gives back the mono tone.
    for (qsizetype i = 0; i < mono.size(); i += 2)
        stereo.append(mono.mid(i, 2)).append(mono.mid(i, 2));
    const std::unique_ptr<PCMConverter> converter =
        PCMConverter::create({48000, 2, AudioFormat::Sample::int16});
    ASSERT_TRUE(converter);
    QByteArray pieces;
    converter->setOnChunk([&](const QByteArray& pcm) { pieces += pcm; });
    std::thread capture([&] {
        // Two seconds are 96,000 frames: 23 full buffers and a last one of 1,792 frames.
        for (qsizetype offset = 0; offset < stereo.size(); offset += 4096 * 4)
            converter->convert(framesOf(stereo.mid(offset, 4096 * 4)));
    });
    // The callback fills pieces on the capture thread; joining first lets this thread read it
    // without a lock.
    capture.join();
    const QByteArray pcm = converter->finish();
    // finish() returns the whole recording, not just what was left over, and the pieces in order
    // of arrival must add up to it.
    EXPECT_EQ(pieces, pcm);
    EXPECT_EQ(pcm.size(), 64000);
    EXPECT_NEAR(test::frequencyOf(pcm), 300, 3);
}

} // namespace
} // namespace velto
