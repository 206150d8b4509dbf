#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

namespace velto::X11PasteboardTypes {

// The program's pasteboard types travel on the desktop as MIME types, the names of the selection's targets.
constexpr QLatin1StringView plainTextMimeType("text/plain");
constexpr QLatin1StringView utf8TextMimeType("text/plain;charset=utf-8");
constexpr QLatin1StringView fileUrlType("public.file-url");
constexpr QLatin1StringView uriListMimeType("text/uri-list");
// GNOME's file managers copy files as "copy" or "cut", then one URI a line; others read text/uri-list.
constexpr QLatin1StringView gnomeFilesMimeType("x-special/gnome-copied-files");

// The MIME type of a pasteboard type and back; types without a desktop counterpart keep their name.
QString mimeTypeFor(const QString& type);
QString typeForMimeType(const QString& mimeType);
// Whether the type has a MIME type of its own in the table (the password managers' marker has one).
bool isKnownMimeType(const QString& mimeType);

// The text/uri-list of a GNOME file manager's copy.
QByteArray uriListOfGnomeFiles(const QByteArray& copiedFiles);

} // namespace velto::X11PasteboardTypes
