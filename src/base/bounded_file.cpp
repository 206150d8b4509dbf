/*
 * Adapts the bounded reader to Qt types: content lands directly in a QByteArray, and each failure
 * kind gains a reason in words. The whole-file read is a start read with a limit check on top.
 */
#include "base/bounded_file.h"

#include "base/bounded_read.h"
#include "base/byte_count.h"

#include <QFile>

#include <cstring>

namespace velto {

std::variant<FileStart, FileReadError> readFileStart(const QString& path, qint64 maxBytes, Links links) {
    // Straight into the array, whose new bytes are not cleared first: a document of megabytes is written
    // once.
    QByteArray bytes;
    auto read = readRegularFileStartInto(
        QFile::encodeName(path).constData(), maxBytes,
        [&](std::size_t size) {
            bytes.resize(static_cast<qsizetype>(size));
            // Fetched anew after each resize, which may move the array; the reader also calls this
            // last to trim it to the bytes read.
            return bytes.data();
        },
        links);
    if (const auto* failure = std::get_if<BoundedReadFailure>(&read)) {
        // This kind and the link carry error number 0, so strerror would have no cause to name.
        if (failure->kind == BoundedReadFailure::Kind::notRegular)
            return FileReadError{FileReadError::Kind::notRegular, QStringLiteral("not a regular file")};
        if (failure->kind == BoundedReadFailure::Kind::link)
            return FileReadError{FileReadError::Kind::link, QStringLiteral("a symbolic link")};
        return FileReadError{failure->kind == BoundedReadFailure::Kind::missing ? FileReadError::Kind::missing
                                                                                : FileReadError::Kind::failed,
                             QString::fromLocal8Bit(std::strerror(failure->error))};
    }
    return FileStart{std::move(bytes), std::get<std::int64_t>(read)};
}

std::variant<QByteArray, FileReadError> readSmallFile(const QString& path, qint64 maxBytes, Links links) {
    // One extra byte exposes a larger file: with a limit of 10, an 11-byte file yields 11 bytes
    // and is refused. `maxBytes` must stay below the qint64 maximum.
    auto read = readFileStart(path, maxBytes + 1, links);
    if (auto* error = std::get_if<FileReadError>(&read))
        return std::move(*error);
    FileStart& start = std::get<FileStart>(read);
    // Counts the bytes read, not `start.size`, which was taken at opening and misses later growth.
    if (start.bytes.size() > maxBytes)
        return FileReadError{FileReadError::Kind::failed,
                             QStringLiteral("larger than %1").arg(formatByteCount(maxBytes))};
    return std::move(start.bytes);
}

} // namespace velto
