/*
 * Takes interleaved frames through up to three stages: the channels are averaged into mono_, the
 * rate converter fills resampled_ when the rates differ, and the rounded samples join output_ and
 * go to the chunk handler. Input already in the output format goes straight to that last append.
 * The rate converter carries its state from one convert() to the next, so a recording may come in
 * pieces of any size, and finish() collects the remainder.
 */
#include "velto/voice/pcm_converter.h"

#include <QtEndian>

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velto {
namespace {

// The rate converter's output room for one call, in frames; a larger input takes several calls.
constexpr std::size_t mostFramesPerCall = 1 << 16;

// Copies the bytes rather than casting the pointer, since a span of bytes need not be aligned for
// Sample.
template <typename Sample> Sample sampleAt(const std::byte* bytes) {
    Sample sample;
    std::memcpy(&sample, bytes, sizeof sample);
    return sample;
}

// Averages the channels of each interleaved frame into `mono`, as floats in the range -1 to 1.
template <typename Sample>
void averageChannels(std::span<const std::byte> frames, int channels, float scale, std::vector<float>& mono) {
    const std::size_t count = mono.size();
    const std::byte* next = frames.data();
    // Scaling and averaging share one factor: for 16-bit stereo it is 1/65536, so a frame of 16384
    // and 0 becomes 0.25.
    const float weight = scale / static_cast<float>(channels);
    for (std::size_t frame = 0; frame < count; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel, next += sizeof(Sample))
            sum += static_cast<float>(sampleAt<Sample>(next));
        mono[frame] = sum * weight;
    }
}

} // namespace

std::unique_ptr<PCMConverter> PCMConverter::create(const AudioFormat& input) {
    const bool rateFits = input.sampleRate >= lowestRate && input.sampleRate <= highestRate;
    if (!rateFits || input.channels < 1 || input.channels > mostChannels)
        return nullptr;
    std::unique_ptr<PCMConverter> converter(new PCMConverter(input));
    if (input.sampleRate != outputFormat.sampleRate) {
        soxr_error_t error = nullptr;
        // Without an I/O specification soxr reads and writes floats, which is what mono_ and
        // resampled_ hold.
        converter->resampler_ =
            soxr_create(input.sampleRate, outputFormat.sampleRate, 1, &error, nullptr, nullptr, nullptr);
        if (error || !converter->resampler_)
            return nullptr;
    }
    return converter;
}

PCMConverter::PCMConverter(const AudioFormat& input)
    : input_(input) {
}

PCMConverter::~PCMConverter() {
    if (resampler_)
        soxr_delete(resampler_);
}

void PCMConverter::setOnChunk(ChunkHandler onChunk) {
    const std::lock_guard guard(lock_);
    onChunk_ = std::move(onChunk);
}

void PCMConverter::convert(std::span<const std::byte> frames) {
    const std::lock_guard guard(lock_);
    // The division drops an incomplete last frame: with 4-byte frames, 10 bytes count as 2 frames.
    const std::size_t count = frames.size() / static_cast<std::size_t>(input_.bytesPerFrame());
    if (count == 0)
        return;
    if (input_ == outputFormat) {
        append(QByteArray(reinterpret_cast<const char*>(frames.data()), static_cast<qsizetype>(count * 2)));
        return;
    }
    mono_.resize(count);
    if (input_.sample == AudioFormat::Sample::int16)
        averageChannels<qint16>(frames, input_.channels, 1.0f / 32768.0f, mono_);
    else
        averageChannels<float>(frames, input_.channels, 1.0f, mono_);
    if (resampler_)
        resample(mono_.data(), count);
    else
        appendRounded(mono_);
}

void PCMConverter::reserve(qsizetype bytes) {
    const std::lock_guard guard(lock_);
    output_.reserve(bytes);
}

QByteArray PCMConverter::finish() {
    const std::lock_guard guard(lock_);
    if (resampler_)
        resample(nullptr, 0);
    return output_;
}

void PCMConverter::resample(const float* samples, std::size_t frames) {
    const double ratio = outputFormat.sampleRate / input_.sampleRate;
    // The expected output plus some slack: 480 frames at 48 kHz give 160 + 1024 = 1184. The cap
    // keeps the buffer small for large inputs, and the loop below makes up for it.
    const std::size_t room = std::min(
        static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * ratio)) + 1024, mostFramesPerCall);
    resampled_.resize(room);
    std::size_t taken = 0;
    for (;;) {
        std::size_t used = 0;
        std::size_t produced = 0;
        // Without input samples, soxr gives out what it still holds, piece by piece, until it has nothing
        // left.
        const soxr_in_t in = samples ? samples + taken : nullptr;
        if (soxr_process(resampler_, in, frames - taken, &used, resampled_.data(), room, &produced))
            return;
        taken += used;
        appendRounded({resampled_.data(), produced});
        // A full buffer may mean that more output is waiting, so with input the loop ends only
        // when all of it is taken and the last call left room. When draining, the end shows as a
        // call that produces nothing.
        const bool drained = samples ? taken == frames && produced < room : produced == 0;
        // A call that neither takes nor gives anything would repeat forever, so it ends the loop
        // too.
        if (drained || (used == 0 && produced == 0))
            return;
    }
}

void PCMConverter::appendRounded(std::span<const float> samples) {
    // Keeps empty pieces from the chunk handler, as when the rate converter has taken input but
    // given nothing out yet.
    if (samples.empty())
        return;
    QByteArray pcm(static_cast<qsizetype>(samples.size() * 2), Qt::Uninitialized);
    char* next = pcm.data();
    for (const float sample : samples) {
        // Full scale does not fit at the top: 1.0 scales to 32768 and is clamped to 32767, while
        // -1.0 gives exactly -32768. fmax passes over a NaN, which therefore becomes -32768 before
        // the rounding.
        const float scaled = std::fmin(std::fmax(sample * 32768.0f, -32768.0f), 32767.0f);
        qToLittleEndian(static_cast<qint16>(std::lrintf(scaled)), next);
        next += 2;
    }
    append(std::move(pcm));
}

void PCMConverter::append(QByteArray pcm) {
    output_.append(pcm);
    if (onChunk_)
        onChunk_(pcm);
}

} // namespace velto
