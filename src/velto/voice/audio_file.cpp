// Reading audio files into 16 kHz PCM, through libsndfile.
#include "velto/voice/pcm_converter.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>

namespace velto {
namespace {

// The frames read from a file at a time.
constexpr sf_count_t framesPerRead = 16384;

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

Failure<AudioFailure> unreadable(SNDFILE* file) {
    return {AudioFailure::unreadable, QString::fromUtf8(sf_strerror(file))};
}

Failure<AudioFailure> tooLong() {
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(PCMConverter::longestFile).count();
    return {
        AudioFailure::tooLong,
        QStringLiteral("The audio is longer than %1 hours, the most that is transcribed at once").arg(hours)};
}

} // namespace

AudioResult PCMConverter::convertFile(const QString& path) {
    SF_INFO info{};
    const SndFile file(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
    if (!file)
        return unreadable(nullptr);
    // 16-bit files are read as they are, so that 16 kHz mono ones pass through unchanged.
    const bool shorts = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    const AudioFormat format{static_cast<double>(info.samplerate), info.channels,
                             shorts ? AudioFormat::Sample::int16 : AudioFormat::Sample::float32};
    const std::unique_ptr<PCMConverter> converter = create(format);
    if (!converter)
        return unconvertibleFile();
    // The frames of the longest file; a header that tells more is refused before anything is converted, and
    // one that does not tell its length (a stream) is stopped where it passes this.
    const double mostFrames = static_cast<double>(longestFile.count()) * std::max(info.samplerate, 1);
    if (info.frames != SF_COUNT_MAX && static_cast<double>(info.frames) > mostFrames)
        return tooLong();

    // Room for the whole result from the start, so that a long recording is not copied as it grows. A header
    // may promise more than the file holds, so the room never exceeds four times the file's size.
    const double promised =
        static_cast<double>(info.frames) * outputFormat.sampleRate / format.sampleRate * 2;
    const double room = std::min({promised, 4.0 * static_cast<double>(QFileInfo(path).size()),
                                  static_cast<double>(longestFile.count()) * outputFormat.sampleRate * 2});
    converter->output_.reserve(static_cast<qsizetype>(room));

    const auto frameBytes = static_cast<std::size_t>(format.bytesPerFrame());
    std::vector<std::byte> buffer(static_cast<std::size_t>(framesPerRead) * frameBytes);
    double framesRead = 0;
    for (;;) {
        // Reading stops where the data ends, also in a file whose header promised more frames than it holds.
        const sf_count_t read =
            shorts ? sf_readf_short(file.get(), reinterpret_cast<short*>(buffer.data()), framesPerRead)
                   : sf_readf_float(file.get(), reinterpret_cast<float*>(buffer.data()), framesPerRead);
        if (read <= 0)
            break;
        framesRead += static_cast<double>(read);
        if (framesRead > mostFrames)
            return tooLong();
        converter->convert({buffer.data(), static_cast<std::size_t>(read) * frameBytes});
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return unreadable(file.get());
    return converter->finish();
}

} // namespace velto
