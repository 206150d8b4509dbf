#pragma once

#include "base/bounded_read.h"

#include <QByteArray>
#include <QString>

#include <variant>

namespace velto {

// The first bytes of a file and its whole size.
struct FileStart {
    // At most the bytes asked for.
    QByteArray bytes;
    qint64 size = 0;
};

// Why a file could not be read.
struct FileReadError {
    enum class Kind {
        missing,    // no file at the path (a dangling link included, or a file where a folder should be)
        notRegular, // a folder, a FIFO, a device or a socket, once links are followed
        link,       // a symbolic link, where links are refused
        failed,     // any other failure, named by the system's reason
    };
    Kind kind;
    // The system's reason, "not a regular file" or "a symbolic link".
    QString reason;
};

// Reads up to `maxBytes` from the start of the file at `path`, which someone other than this program may
// have put there: opened without blocking (a FIFO without a writer cannot hang the reader), accepted only
// when it is a regular file once links are followed, and never read further than asked, whatever its size.
std::variant<FileStart, FileReadError> readFileStart(const QString& path, qint64 maxBytes,
                                                     Links links = Links::follow);

// The whole file when it holds at most `maxBytes`; a larger one is a failure that says so.
std::variant<QByteArray, FileReadError> readSmallFile(const QString& path, qint64 maxBytes,
                                                      Links links = Links::follow);

} // namespace velto
