// Reading audio files into 16 kHz PCM, through libsndfile.
#include "velto/voice/pcm_converter.h"

#include "base/bounded_read.h"
#include "base/byte_count.h"

#include <QFile>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <variant>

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

Failure<AudioFailure> unopenable(const BoundedReadFailure& failure) {
    return {AudioFailure::unreadable, failure.kind == BoundedReadFailure::Kind::notRegular
                                          ? QStringLiteral("not a regular file")
                                          : QString::fromLocal8Bit(std::strerror(failure.error))};
}

// Reads a RIFF chunk's name and size at `offset`; false where the file ends first.
bool readChunkHeader(int fd, qint64 offset, char (&name)[4], quint32& chunkSize) {
    char header[8];
    if (::pread(fd, header, sizeof header, offset) != static_cast<ssize_t>(sizeof header))
        return false;
    std::memcpy(name, header, 4);
    chunkSize = qFromLittleEndian<quint32>(header + 4);
    return true;
}

// Why a WAV file's header cannot be believed: the RIFF chunk or the data chunk announce more bytes than the
// file holds. libsndfile reads such a file up to its end and says nothing, so a file cut short, or a header
// that claims gigabytes over a kilobyte, would be taken for the audio it announces. Nothing for a header that
// fits, and for files that are not WAV.
std::optional<Failure<AudioFailure>> wavHeaderMismatch(int fd, qint64 fileSize) {
    char name[4];
    quint32 riffSize = 0;
    char form[4];
    if (!readChunkHeader(fd, 0, name, riffSize) || std::memcmp(name, "RIFF", 4) != 0 ||
        ::pread(fd, form, sizeof form, 8) != static_cast<ssize_t>(sizeof form) ||
        std::memcmp(form, "WAVE", 4) != 0)
        return std::nullopt;
    const auto announcing = [fileSize](qint64 announced) {
        return Failure<AudioFailure>{AudioFailure::unreadable,
                                     QStringLiteral("The WAV header announces %1, but the file holds %2")
                                         .arg(formatByteCount(announced), formatByteCount(fileSize))};
    };
    // A last chunk of odd size may lack its pad byte.
    if (qint64(riffSize) + 8 > fileSize + 1)
        return announcing(qint64(riffSize) + 8);
    quint32 chunkSize = 0;
    for (qint64 offset = 12; readChunkHeader(fd, offset, name, chunkSize);
         offset += 8 + chunkSize + (chunkSize & 1)) {
        if (std::memcmp(name, "data", 4) == 0) {
            if (offset + 8 + qint64(chunkSize) > fileSize)
                return announcing(offset + 8 + qint64(chunkSize));
            break;
        }
    }
    return std::nullopt;
}

Failure<AudioFailure> tooLong() {
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(PCMConverter::longestFile).count();
    return {
        AudioFailure::tooLong,
        QStringLiteral("The audio is longer than %1 hours, the most that is transcribed at once").arg(hours)};
}

} // namespace

AudioResult PCMConverter::convertFile(const QString& path) {
    // Opened without waiting, so that a FIFO without a writer is refused at once instead of blocking the
    // read.
    auto opened = openRegularFile(QFile::encodeName(path).constData());
    if (const auto* failure = std::get_if<BoundedReadFailure>(&opened))
        return unopenable(*failure);
    // Closed after the library's handle, which reads through it.
    const auto& [fd, fileSize] = std::get<OpenedRegularFile>(opened);
    if (std::optional<Failure<AudioFailure>> mismatch = wavHeaderMismatch(fd.get(), fileSize))
        return std::move(*mismatch);
    SF_INFO info{};
    const SndFile file(sf_open_fd(fd.get(), SFM_READ, &info, /*close_desc=*/SF_FALSE));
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
    const double room = std::min({promised, 4.0 * static_cast<double>(fileSize),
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
