#pragma once

#include <QString>

namespace velto {

// The running program's resident memory in bytes, from the resident pages /proc/self/statm counts; 0 when
// /proc cannot tell.
qint64 residentMemoryBytes();

// The resident page count of a statm line ("size resident shared ...") times the page size; 0 when the line
// holds no such count.
qint64 residentBytesOfStatm(const QByteArray& statm, qint64 pageSize);

} // namespace velto
