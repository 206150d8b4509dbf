#include "velto/clipboard_history/clip_item.h"

#include "base/byte_count.h"
#include "base/graphemes.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace velto {
namespace {

// 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
constexpr qint64 referenceEpoch = 978'307'200;
// The title shows no more of a text than this many characters.
constexpr qsizetype titleCharacters = 400;

// The last component of a path; a trailing slash is ignored, so a folder shows its own name.
QString lastPathComponent(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/"))
        return path;
    return path.section(QLatin1Char('/'), -1);
}

QString characterPart(qint64 length) {
    if (length == 1)
        return QStringLiteral("1 char");
    return QLocale().toString(length) + QStringLiteral(" chars");
}

} // namespace

HistoryDate HistoryDate::from(const QDateTime& time) {
    // From whole milliseconds, so that a date is stored as its shortest decimal ("818978548.176").
    return {static_cast<double>(time.toMSecsSinceEpoch() - referenceEpoch * 1000) / 1000.0};
}

QDateTime HistoryDate::toDateTime() const {
    return QDateTime::fromMSecsSinceEpoch(std::llround(msecsSinceEpoch()));
}

double HistoryDate::msecsSinceEpoch() const {
    return (seconds + static_cast<double>(referenceEpoch)) * 1000.0;
}

JsonError decodeJson(const Json& value, HistoryDate& out, const QString& path) {
    return decodeJson(value, out.seconds, path);
}

Json encodeJson(HistoryDate date) {
    return encodeJson(date.seconds);
}

QString ClipItem::title() const {
    switch (kind) {
    case ClipKind::text:
    case ClipKind::voice:
        return graphemePrefix(text, titleCharacters).simplified();
    case ClipKind::files: {
        QStringList names;
        for (const QString& path : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            names.append(lastPathComponent(path));
        return names.join(QStringLiteral(", "));
    }
    case ClipKind::image:
        return QStringLiteral("Image  %1 × %2").arg(width).arg(height);
    }
    Q_UNREACHABLE();
}

QString ClipItem::summary() const {
    switch (kind) {
    case ClipKind::text:
    case ClipKind::voice: {
        QString line = characterPart(length);
        if (lines >= 2)
            line = QLocale().toString(lines) + QStringLiteral(" lines · ") + line;
        return kind == ClipKind::voice ? line + QStringLiteral(" · Voice") : line;
    }
    case ClipKind::files:
        return length == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(length);
    case ClipKind::image:
        return QStringLiteral("%1 × %2 · %3").arg(width).arg(height).arg(formatByteCount(bytes));
    }
    Q_UNREACHABLE();
}

} // namespace velto
