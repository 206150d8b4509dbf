/*
 * Reads this process's resident memory from /proc/self/statm, giving 0 when the file cannot be
 * opened or parsed.
 */
#include "base/own_memory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace velto {

qint64 residentBytesOfStatm(const QByteArray& statm, qint64 pageSize) {
    const QList<QByteArray> fields = statm.simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    // The second field counts resident pages: "500 120 30" with 4096-byte pages gives 491520
    // bytes.
    const qint64 pages = fields[1].toLongLong(&ok);
    return ok && pages >= 0 ? pages * pageSize : 0;
}

qint64 residentMemoryBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return residentBytesOfStatm(statm.readLine(256), sysconf(_SC_PAGESIZE));
}

} // namespace velto
