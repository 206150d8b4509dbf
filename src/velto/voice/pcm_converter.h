#pragma once

#include "platform/audio_devices.h"
#include "velto/voice/audio_error.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

struct soxr;

namespace velto {

// Brings audio of any rate, channel count and sample kind into 16 kHz PCM, the one format of dictation, the
// voice test and the speech services: signed 16-bit little-endian samples, one channel, 16000 a second, as
// plain bytes without a header (32000 bytes a second). Channels are averaged, the rate is converted with
// libsoxr, samples are rounded and clamped; input already in that format passes through bit for bit.
//
// One converter serves one recording: the capture thread converts while the owner waits, and the owner
// finishes it. Every call is serialised by the converter's own lock.
class PCMConverter final {
public:
    using ChunkHandler = std::function<void(const QByteArray& pcm)>;

    static constexpr AudioFormat outputFormat{16000, 1, AudioFormat::Sample::int16};
    // The formats a converter accepts: 1 to 768 kHz and 1 to 32 channels. Outside them, a declared rate of a
    // few hertz would turn a small file into gigabytes.
    static constexpr double lowestRate = 1000;
    static constexpr double highestRate = 768000;
    static constexpr int mostChannels = 32;

    // A converter from `input`; nothing when that format cannot be converted.
    static std::unique_ptr<PCMConverter> create(const AudioFormat& input);
    ~PCMConverter();
    PCMConverter(const PCMConverter&) = delete;
    PCMConverter& operator=(const PCMConverter&) = delete;

    // Receives each newly converted piece, on the thread that converts and with the lock held: it must return
    // quickly and must not call back into the converter.
    void setOnChunk(ChunkHandler onChunk);
    // Sets room aside for this many bytes of output, so that the output never moves while it grows up to
    // there; the system provides the memory only as the output fills it.
    void reserve(qsizetype bytes);
    // Converts whole frames in the input format and appends the result.
    void convert(std::span<const std::byte> frames);
    // Converts what the rate converter still holds back, then gives everything converted so far. The end of a
    // recording: nothing may be converted after it.
    QByteArray finish();

    // The longest audio file converted: two hours, as long as a speech service takes in one upload, are
    // 230 MB of 16 kHz PCM.
    static constexpr std::chrono::seconds longestFile = std::chrono::hours(2);

    // Decodes the audio file at `path` (WAV, AIFF, FLAC, Ogg, Opus, MP3 and what else libsndfile reads) into
    // 16 kHz PCM, a piece at a time. A file shorter than its header says ends where its data ends; a file
    // longer than longestFile is refused, before any conversion when its header tells its length. Built apart,
    // with libsndfile, in velto_audio_files, which the programs load in their audio library.
    static AudioResult convertFile(const QString& path);

private:
    explicit PCMConverter(const AudioFormat& input);
    // With the lock held: appends the rate converter's output for `frames` mono samples (none: the end).
    void resample(const float* samples, std::size_t frames);
    // With the lock held: appends `samples` as rounded, clamped 16-bit samples and hands them on.
    void appendRounded(std::span<const float> samples);
    void append(QByteArray pcm);

    const AudioFormat input_;
    std::mutex lock_;
    // Nothing when the input already has the output's rate.
    soxr* resampler_ = nullptr;
    QByteArray output_;
    ChunkHandler onChunk_;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

} // namespace velto
