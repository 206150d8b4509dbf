/*
 * Reads a text/uri-list by splitting it at line feeds, and writes one back.
 */
#include "base/uri_list.h"

namespace velto {

QList<QByteArray> uriListEntries(const QByteArray& list) {
    QList<QByteArray> uris;
    for (QByteArray line : list.split('\n')) {
        // Splitting at the line feed leaves the carriage return of a CRLF on the line.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#'))
            uris.append(line);
    }
    return uris;
}

QByteArray uriList(const QList<QByteArray>& uris) {
    QByteArray list;
    for (const QByteArray& uri : uris)
        list += uri + "\r\n";
    return list;
}

} // namespace velto
