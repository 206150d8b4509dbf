#pragma once

#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace velto {

// The first bytes of a file and its whole size.
struct BoundedRead {
    // At most the bytes asked for.
    std::string bytes;
    std::int64_t size = 0;
};

// Why a file could not be read.
struct BoundedReadFailure {
    enum class Kind {
        missing,    // no file at the path (a dangling link included, or a file where a folder should be)
        notRegular, // a folder, a FIFO, a device or a socket, once links are followed
        link,       // a symbolic link, where links are refused
        failed,     // any other failure, named by `error`
    };
    Kind kind;
    // The system's error number; 0 for `notRegular` and `link`.
    int error = 0;
};

// Whether a symbolic link at the path itself is followed, or refused: a folder of our own whose files are
// ours alone never holds a link we made, and one planted there must not make us read or act on what it
// points to.
enum class Links { follow, refuse };

// A regular file open for reading, and its size when it was opened.
struct OpenedRegularFile {
    UniqueFd fd;
    std::int64_t size = 0;
};

// Opens the file at `path`, which someone other than this program may have put there, for reading: without
// blocking (a FIFO without a writer cannot hang the opener), and only when it is a regular file once links
// are followed (or, with `Links::refuse`, when the path itself is no link).
std::variant<OpenedRegularFile, BoundedReadFailure> openRegularFile(const char* path,
                                                                    Links links = Links::follow);

// Reads up to `maxBytes` from the start of the file at `path`, which someone other than this program may
// have put there: opened without blocking (a FIFO without a writer cannot hang the reader), accepted only
// when it is a regular file once links are followed, and never read further than asked, whatever its size.
// Free of Qt, so the small helper programs read their files the same way.
std::variant<BoundedRead, BoundedReadFailure> readRegularFileStart(const char* path, std::int64_t maxBytes);

// The same into the caller's storage, which `resize(n)` makes n bytes long, keeping those it holds (new ones
// need not be cleared), and returns the start of; the bytes read are what it was last asked for. Returns the
// file's whole size.
std::variant<std::int64_t, BoundedReadFailure>
readRegularFileStartInto(const char* path, std::int64_t maxBytes,
                         const std::function<char*(std::size_t)>& resize, Links links = Links::follow);

} // namespace velto
