#pragma once

#include <QByteArray>
#include <QList>

namespace velto {

// The URIs of a text/uri-list: one a line, lines ending in CRLF (a bare LF is accepted too), lines that
// begin with "#" are comments. Empty lines are skipped; the URIs are returned as written, not checked.
QList<QByteArray> uriListEntries(const QByteArray& list);

// A text/uri-list of these URIs, each line ended by CRLF.
QByteArray uriList(const QList<QByteArray>& uris);

} // namespace velto
