/*
 * Translates between pasteboard types and MIME types by searching one table from either side, and
 * turns a GNOME file copy into a URI list. Both lookups compare whole names, case included, and
 * pass an unlisted name through unchanged.
 */
#include "platform/linux/x11/x11_pasteboard_types.h"

#include "base/uri_list.h"

#include <QList>

namespace velto::X11PasteboardTypes {
namespace {

struct TypeMapping {
    QLatin1StringView type;
    QLatin1StringView mimeType;
};

// The one table between the program's pasteboard types and the desktop's MIME types.
constexpr TypeMapping typeMappings[] = {
    {QLatin1StringView("public.utf8-plain-text"), QLatin1StringView("text/plain")},
    {QLatin1StringView("public.html"), QLatin1StringView("text/html")},
    {QLatin1StringView("public.rtf"), QLatin1StringView("text/rtf")},
    {QLatin1StringView("public.png"), QLatin1StringView("image/png")},
    {QLatin1StringView("public.tiff"), QLatin1StringView("image/tiff")},
    {QLatin1StringView("public.jpeg"), QLatin1StringView("image/jpeg")},
    {QLatin1StringView("public.heic"), QLatin1StringView("image/heic")},
    {QLatin1StringView("public.file-url"), QLatin1StringView("text/uri-list")},
    {QLatin1StringView("org.nspasteboard.TransientType"), QLatin1StringView("application/x-velto-transient")},
    // The marker that password managers on the desktop put on the secrets they copy.
    {QLatin1StringView("org.nspasteboard.ConcealedType"), QLatin1StringView("x-kde-passwordManagerHint")},
};

} // namespace

QString mimeTypeFor(const QString& type) {
    for (const TypeMapping& mapping : typeMappings) {
        if (type == mapping.type)
            return mapping.mimeType;
    }
    return type;
}

QString typeForMimeType(const QString& mimeType) {
    for (const TypeMapping& mapping : typeMappings) {
        if (mimeType == mapping.mimeType)
            return mapping.type;
    }
    // A name with parameters, such as text/plain;charset=utf-8, matches no entry, so the selection
    // reader maps the plain text targets itself before it asks here.
    return mimeType;
}

// Tells a listed name from one that mimeTypeFor merely passed through, which its result alone does
// not show.
bool isKnownMimeType(const QString& mimeType) {
    for (const TypeMapping& mapping : typeMappings) {
        if (mimeType == mapping.mimeType)
            return true;
    }
    return false;
}

QByteArray uriListOfGnomeFiles(const QByteArray& copiedFiles) {
    QList<QByteArray> lines = copiedFiles.split('\n');
    // A split yields at least one element, even for empty input, so there is a first line to drop;
    // "copy" and two URIs leave the two URIs.
    lines.removeFirst();
    return uriList(uriListEntries(lines.join('\n')));
}

} // namespace velto::X11PasteboardTypes
